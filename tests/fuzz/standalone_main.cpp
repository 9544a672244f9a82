// Runs a libFuzzer target without libFuzzer (g++ builds, CI smoke runs):
// feeds the files named on the command line, then a bounded number of
// random and mutated inputs. Usage: fuzz_x [-runs=N] [-seed=S] [files...]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// The fuzz target linked with this main defines it, so one program runs one target.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  long runs = 20000;
  // A fixed default seed makes a plain run repeat the same inputs, so a crash comes back.
  unsigned seed = 1;
  std::vector<std::string> corpus;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-runs=", 6) == 0) {
      // Text that is not a number reads as 0, which leaves only the named files to run.
      runs = std::atol(argv[i] + 6);
    } else if (std::strncmp(argv[i], "-seed=", 6) == 0) {
      seed = static_cast<unsigned>(std::atol(argv[i] + 6));
    } else {
      std::ifstream f(argv[i], std::ios::binary);
      // A file that cannot be opened still adds an entry, an empty one.
      corpus.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
  }
  for (const auto& c : corpus) LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(c.data()), c.size());
  std::mt19937_64 rng(seed);
  std::vector<uint8_t> buf;
  for (long i = 0; i < runs; ++i) {
    if (!corpus.empty() && rng() % 2 == 0) {
      const auto& base = corpus[rng() % corpus.size()];
      buf.assign(base.begin(), base.end());
      int edits = 1 + static_cast<int>(rng() % 8);
      // An erase or a resize can empty the buffer; stopping there keeps the remainders below from
      // dividing by zero.
      for (int e = 0; e < edits && !buf.empty(); ++e) {
        switch (rng() % 4) {
          case 0: buf[rng() % buf.size()] = static_cast<uint8_t>(rng()); break;
          case 1: buf.erase(buf.begin() + static_cast<long>(rng() % buf.size())); break;
          // The + 1 lets the byte land after the last one as well: 3 bytes have 4 places.
          case 2: buf.insert(buf.begin() + static_cast<long>(rng() % (buf.size() + 1)), static_cast<uint8_t>(rng())); break;
          default: buf.resize(rng() % (buf.size() + 1)); break;
        }
      }
    } else {
      buf.resize(rng() % 512);
      for (auto& b : buf) b = static_cast<uint8_t>(rng());
    }
    LLVMFuzzerTestOneInput(buf.data(), buf.size());
  }
  std::printf("%ld inputs, no crash\n", runs + static_cast<long>(corpus.size()));
  return 0;
}
