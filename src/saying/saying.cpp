/*
 * Picks one of a fixed table of sayings by a pseudo-random number and prints it between two rules,
 * fitted to the console's width. The same generator state gives the same saying.
 */
#include "saying/saying.h"

#include <algorithm>
#include <string>

#include "console/console.h"

namespace mekuri {

namespace {

constexpr std::string_view saying_table[saying_count] = {
    "誰だって苦手な物があるわ\n",
    "袖すりあうも他生の縁\n",
    "猫はコタツで丸くなる\n",
    "無事これ名馬\n",
    "求めよ、さらば答えられん\n",
    "待てばカイロも暖まる\n",
    "春眠、赤土を耕す\n",
    "いいのよぉ、楽しければぁ\n",
    "塩がない子ねぇ〜（しょうがない）\n",
    "明日は明日の風邪をひく\n",
    "人のふりして我振り回される\n",
    "身を捨ててこそ浮かぶ瀬戸物もあれ\n",
    "後悔さっきのタラコ\n",
    "急がば踊れ\n",
    "福助がお盆に帰ってくる\n",
    "恋愛を見つめる者は恋愛に見つめられる\n",
    "カッパの腹下し\n",
    "ふーふゲンカはキリンのおさしみ\n",
    "猫も歩けば悪党に当たる\n",
    "猫に今晩お邪魔します\n",
    "持つべきものは有名人\n",
    "２兎追うものは一都六県\n",
    "天才は忘れたころにやってくる\n",
};

constexpr std::string_view frame =
    "===============================================================================\n";

}  // namespace

int RandomGenerator::random_next() {
  // Unsigned arithmetic wraps at 32 bits, as the generator needs. From state 1 the next is
  // 22695478, and its bits 16 to 30 give 346.
  random_state_ = random_state_ * 22695477u + 1u;
  return static_cast<int>((random_state_ >> 16) & 0x7FFF);
}

// The index is not checked: it must be from 0 to 22.
std::string_view saying_text(int index) { return saying_table[index]; }

int saying_index(int random_output) {
  // Scales 0 to 32767 down to 0 to 22: 16384 gives 11, and 32767 gives 22.
  return static_cast<int>(static_cast<std::int32_t>(random_output) * 23 / 32768);
}

void show_saying(Console& console, RandomGenerator& random) {
  const std::string_view saying = saying_table[saying_index(random.random_next())];
  const int columns = console.layout_columns();
  console.print("\n");
  if (columns >= 80) {
    console.print(frame);
    console.print("千代乃の今日の一言  ");
    console.print(saying);
    console.print(frame);
    return;
  }
  // The rules as wide as the window; the saying under its heading when the
  // two do not fit on one row.
  std::string rule(static_cast<std::size_t>(std::max(1, columns)), '=');
  rule += '\n';
  // Table entries end in a newline, cut off here because the row gets its own after fitting.
  const RowPiece pieces[] = {{"", "千代乃の今日の一言"},
                             {"  ", saying.substr(0, saying.size() - 1)}};
  console.print(rule);
  console.print(console.fit_pieces(pieces, columns) + "\n");
  console.print(rule);
}

}  // namespace mekuri
