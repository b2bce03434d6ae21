// Runs a fuzz target without libFuzzer: the seed files of a corpus folder, then
// a bounded number of seeded mutations of them, within a small time budget.
// Usage: <runner> <corpus dir> [iterations] [seconds]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Defined by the fuzz target that is linked with this runner.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Input = std::vector<std::uint8_t>;

// With the error code overload, a folder that cannot be opened yields an empty list instead of an
// exception.
std::vector<Input> LoadSeeds(const char* dir) {
  std::vector<Input> seeds;
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  // Directory order is unspecified. Seeds are later picked by index, so sorting keeps the random
  // sequence tied to the same files.
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return seeds;
}

// Bytes that steer either decoder into its length, nesting and escape paths.
const std::uint8_t kTokens[] = {0x00, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc1, 0xc4, 0xc6, 0xc7,
                                0xc9, 0xca, 0xcb, 0xcf, 0xd3, 0xd4, 0xd8, 0xd9, 0xdb, 0xdc, 0xdd, 0xde, 0xdf,
                                0xe0, 0xff, '{', '}', '[', ']', '"', '\\', ',', ':', '-', '0', '1', '.', 'e',
                                'u', 'x', '/', '*', 'N', 't', 'n', '\n'};

// Applies one to four random edits in place. Edits that need existing bytes do nothing on an empty
// input, so the result can equal the original.
void Mutate(Input& in, std::mt19937_64& rng, const std::vector<Input>& seeds) {
  // Gives an index from 0 to n - 1, or 0 when n is 0, which avoids a division by zero.
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
  int ops = 1 + static_cast<int>(rng() % 4);
  for (int i = 0; i < ops; ++i) {
    switch (rng() % 8) {
      case 0:  // flip a bit
        if (!in.empty()) in[pick(in.size())] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        break;
      case 1:  // random byte
        if (!in.empty()) in[pick(in.size())] = static_cast<std::uint8_t>(rng());
        break;
      case 2:  // insert a steering byte
        // Adding 1 to the size makes the end a valid position, so this can append and also works
        // on an empty input.
        in.insert(in.begin() + static_cast<std::ptrdiff_t>(pick(in.size() + 1)), kTokens[pick(sizeof kTokens)]);
        break;
      case 3:  // delete a range
        if (!in.empty()) {
          std::size_t at = pick(in.size());
          // Takes 1 to 8 bytes, clamped to what is left: with 10 bytes and a start at 7, at most 3
          // are removed.
          std::size_t n = std::min(in.size() - at, 1 + pick(8));
          in.erase(in.begin() + static_cast<std::ptrdiff_t>(at), in.begin() + static_cast<std::ptrdiff_t>(at + n));
        }
        break;
      case 4:  // truncate
        in.resize(pick(in.size() + 1));
        break;
      case 5:  // duplicate a range
        // The shift binds tighter than the comparison, so inputs of 65536 bytes or more are not
        // grown here.
        if (!in.empty() && in.size() < 1 << 16) {
          std::size_t at = pick(in.size());
          std::size_t n = std::min(in.size() - at, 1 + pick(32));
          // The range is copied first, because a vector must not insert from its own elements.
          Input part(in.begin() + static_cast<std::ptrdiff_t>(at), in.begin() + static_cast<std::ptrdiff_t>(at + n));
          in.insert(in.begin() + static_cast<std::ptrdiff_t>(pick(in.size() + 1)), part.begin(), part.end());
        }
        break;
      case 6:  // splice in part of another seed
        if (!seeds.empty()) {
          const Input& other = seeds[pick(seeds.size())];
          if (!other.empty()) {
            std::size_t at = pick(other.size());
            std::size_t n = std::min(other.size() - at, 1 + pick(64));
            in.insert(in.begin() + static_cast<std::ptrdiff_t>(pick(in.size() + 1)),
                      other.begin() + static_cast<std::ptrdiff_t>(at),
                      other.begin() + static_cast<std::ptrdiff_t>(at + n));
          }
        }
        break;
      default:  // a big-endian length of extreme size
        if (in.size() >= 4) {
          // A four-byte field has size - 3 possible starts; with exactly 4 bytes that leaves just
          // position 0.
          std::size_t at = pick(in.size() - 3);
          std::uint8_t v = (rng() & 1) ? 0xff : 0x7f;
          for (int k = 0; k < 4; ++k) in[at + static_cast<std::size_t>(k)] = v;
        }
        break;
    }
  }
}

}  // namespace

// Runs the seeds unchanged, then mutated copies until the count or the time runs out. A failing
// target ends the process itself, so reaching the end means success.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <corpus dir> [iterations] [seconds]\n", argv[0]);
    return 2;
  }
  // Text that is not a number reads as 0, which leaves just the seeds to run.
  long iterations = argc > 2 ? std::atol(argv[2]) : 20000;
  double seconds = argc > 3 ? std::atof(argv[3]) : 3.0;
  std::vector<Input> seeds = LoadSeeds(argv[1]);
  // An empty input stands in for missing seeds, which also keeps the modulo in the loop below from
  // dividing by zero.
  if (seeds.empty()) seeds.emplace_back();
  for (const Input& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());

  // The fixed seed repeats the same mutations for the same seed files, though the time limit may
  // cut the sequence at a different point.
  std::mt19937_64 rng(0x5eed);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  long run = 0;
  for (; run < iterations; ++run) {
    // The clock is read once per 256 runs to keep it cheap, so the budget can be overrun by up to
    // 255 inputs.
    if ((run & 255) == 0 && std::chrono::steady_clock::now() > deadline) break;
    Input in = seeds[static_cast<std::size_t>(rng() % seeds.size())];
    Mutate(in, rng, seeds);
    LLVMFuzzerTestOneInput(in.data(), in.size());
  }
  std::printf("%ld inputs run (%zu seeds)\n", run + static_cast<long>(seeds.size()), seeds.size());
  return 0;
}
