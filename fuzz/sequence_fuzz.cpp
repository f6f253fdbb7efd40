// Fuzz target: bourvel's sequence reader (rdseq) and its echo. The input is the seqfile.
#include "bourvel/sequence.hpp"
#include "foundation/residue_codes.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::InputFile file(data, size);
  std::string printed;
  suite::Printer out(&printed);
  bourvel::SequenceNames KVQ;
  const bourvel::SequenceReadEnd end = bourvel::rdseq(file.name(), KVQ, out);
  FUZZ_CHECK(end == bourvel::SequenceReadEnd::read);
  // Every name is a residue type, and no more names than characters.
  FUZZ_CHECK(KVQ.size() <= size);
  for (const auto& name : KVQ) FUZZ_CHECK(suite::residueTypeOfName(name.view()) != 0);
  // The echo: an empty line, then 20 names of 4 characters to a line.
  const size_t lines = KVQ.empty() ? 2 : 1 + (KVQ.size() + 19) / 20;
  size_t newlines = 0;
  for (char c : printed) newlines += c == '\n';
  FUZZ_CHECK(newlines == lines);
  FUZZ_CHECK(printed.size() == lines + 4 * KVQ.size());
  return 0;
}
