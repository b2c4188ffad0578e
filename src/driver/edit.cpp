/*
 * Holds the starting text of a new schedule file and picks the editor command from values the
 * caller has looked up.
 */
#include "driver/edit.h"

namespace mekuri {

// No line here may contain a half-width comma: that would make it an entry instead of a note.
const std::string_view sample_schedule =
    "mekuri の予定ファイル。一行に一件、日付欄と内容を半角のカンマでつないで書きます。\n"
    "日付欄の前に半角の井げたを付けると重要な予定。カンマのない行はこのようなメモです。\n"
    "書き方の例（カンマの代わりに「，」で書いてあります）:\n"
    "  毎週        sun，ゴミ出しはお休み  /  tue@07:30，資源ゴミ  /  wed@12:00-13:00，ランチ\n"
    "  第n週       wed#2，燃えないゴミ  /  fri#L，月末の締め（L は最後の週）\n"
    "  毎年・毎月  12/31，大掃除  /  **/25，給料日  /  12/24@19:00-22:00，食事会\n"
    "  その日だけ  2026/12/20，年賀状  /  2026/12/21@10:00-11:30，歯医者\n";

std::string choose_editor(const char* visual, const char* editor, bool have_editor_command) {
  for (const char* v : {visual, editor}) {
    if (v != nullptr && *v != '\0') return v;
  }
  return have_editor_command ? "editor" : "vi";
}

}  // namespace mekuri
