/*
 * Generates a C program as text, writes it into the caller's directory and runs cc on it, so that
 * tests get real binaries in which code and data differ between two versions. The text depends
 * only on the version number, so one set of options can build both. Source and binary stay in the
 * directory under the given name, so two versions kept side by side need different names.
 */
#include "elf_samples.h"

#include "testsupport/files.h"
#include "testsupport/run_program.h"

const std::vector<ElfSampleBuild>& ElfSampleBuilds() {
  static const std::vector<ElfSampleBuild> builds = {
      {"pie", {"-O2"}},
      {"shared", {"-O2", "-fPIC", "-shared"}},
      {"fixed", {"-O1", "-no-pie", "-fno-pic"}},
  };
  return builds;
}

std::string ElfSampleSource(int version) {
  constexpr int kFunctions = 240;
  std::string text = "#include <stdio.h>\n#include <stdlib.h>\n";
  for (int i = 0; i < kFunctions; i++) {
    // Every ninth global starts one higher in version 2: g9 is 63 in version 1 and 64 in version
    // 2.
    text += "int g" + std::to_string(i) + " = " + std::to_string(i * 7 + (version == 2 && i % 9 == 0)) +
            ";\nconst char* s" + std::to_string(i) + " = \"text " + std::to_string(i) + "\";\n";
  }
  for (int i = 0; i < kFunctions; i++) {
    const std::string n = std::to_string(i);
    // Placed ahead of f120, and so ahead of its only caller, f123, which then needs no prototype.
    if (version == 2 && i == kFunctions / 2) {
      text += "__attribute__((noinline)) int added(int x) { return x * g3 + g5 - (x >> 2); }\n";
    }
    text += "__attribute__((noinline)) int f" + n + "(int x) {\n";
    text += "  g" + n + " += x;\n";
    // Calls the function defined just above; f0 has no such call and ends the chain.
    if (i > 0) text += "  if (x > " + n + ") x = f" + std::to_string(i - 1) + "(x - 1);\n";
    if (version == 2 && i == kFunctions / 2 + 3) text += "  x += added(x);\n";
    text += "  return x + g" + n + " + (int)s" + n + "[0];\n}\n";
  }
  text += "int (*const table[])(int) = {";
  for (int i = 0; i < kFunctions; i++) text += "f" + std::to_string(i) + ",";
  text += "};\n";
  text += "__attribute__((noinline)) int pick(int x) {\n  switch (x) {\n";
  for (int c = 0; c < 16; c++) {
    text += "    case " + std::to_string(c) + ": return f" + std::to_string(c * 3) + "(x) + " +
            std::to_string(c * 11) + ";\n";
  }
  text += "    default: return -1;\n  }\n}\n";
  text += "int main(int argc, char** argv) {\n  int x = argc > 1 ? atoi(argv[1]) : 3;\n"
          "  printf(\"%d %d\\n\", table[x % " + std::to_string(kFunctions) + "](x), pick(x));\n"
          "  return 0;\n}\n";
  return text;
}

bool CompileElfSample(const std::string& dir, const ElfSampleBuild& build, const std::string& source,
                      const std::string& name, std::vector<unsigned char>* binary,
                      std::string* error) {
  const std::string source_path = dir + "/" + name + ".c";
  const std::string binary_path = dir + "/" + name;
  // Here, as when reading the binary fails, `*error` keeps its old value; only a failed compiler
  // run sets it.
  if (!testsupport::WriteFile(source_path, source)) return false;
  std::vector<std::string> argv = {"cc"};
  argv.insert(argv.end(), build.options.begin(), build.options.end());
  argv.insert(argv.end(), {source_path, "-o", binary_path});
  const testsupport::RunResult result = testsupport::RunProgram(argv);
  if (!result.Exited(0)) {
    *error = result.err + result.error;
    return false;
  }
  bool ok = false;
  *binary = testsupport::ReadBytes(binary_path, &ok);
  return ok;
}
