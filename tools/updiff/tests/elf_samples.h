#ifndef tools_updiff_tests_elf_samples_h__
#define tools_updiff_tests_elf_samples_h__

// Small x86-64 programs compiled by the system's C compiler in two
// versions, for the tests of the executable patch.

#include <string>
#include <vector>

// How a sample is built: the compiler options after "cc".
struct ElfSampleBuild {
  const char* name;
  std::vector<std::string> options;
};

// A position-independent executable, a shared object and a fixed-address
// executable.
const std::vector<ElfSampleBuild>& ElfSampleBuilds();

// C source of the sample program: many functions calling each other, globals
// read RIP-relative, a table of function pointers and a dense switch. The
// second version adds a function in the middle and changes some constants.
std::string ElfSampleSource(int version);

// Compiles `source` with `build` in `dir` into `*binary`. False (with the
// compiler's output in `*error`) when it fails.
bool CompileElfSample(const std::string& dir, const ElfSampleBuild& build, const std::string& source,
                      const std::string& name, std::vector<unsigned char>* binary,
                      std::string* error);

#endif  // tools_updiff_tests_elf_samples_h__
