// Replays a corpus through a fuzz target where libFuzzer is not at hand
// (the g++ build): every file named, or every file in a folder named.
//
//   TARGET_replay [--each-choice=N] PATH...
//
// With --each-choice, each file is also run after each first byte 0 to N-1,
// for a target whose first byte chooses what it does: every seed is then
// read whole, every way.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  int count = 0;
  int choices = 0;
  auto run = [&](const std::string& bytes) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++count;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view each = "--each-choice=";
    if (std::string_view(argv[i]).starts_with(each)) {
      choices = std::atoi(argv[i] + each.size());
      continue;
    }
    std::filesystem::path arg(argv[i]);
    auto one = [&](const std::filesystem::path& p) {
      std::ifstream in(p, std::ios::binary);
      const std::string bytes(std::istreambuf_iterator<char>(in), {});
      run(bytes);
      for (int c = 0; c < choices; ++c) run(static_cast<char>(c) + bytes);
    };
    if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg)) one(entry.path());
    } else {
      one(arg);
    }
  }
  std::printf("replayed %d inputs\n", count);
  return count > 0 ? 0 : 1;
}
