// A program whose behaviour its arguments spell out, step by step, for the
// tests of the program runner and of the whole-output check:
//   --out TEXT    writes TEXT and a line feed to standard output
//   --raw TEXT    writes TEXT alone to standard output
//   --err TEXT    writes TEXT and a line feed to standard error
//   --blank       writes an empty line to standard output
//   --echo        copies standard input to standard output
//   --env NAME    writes "NAME=value" or "NAME unset"
//   --cwd         writes the working directory
//   --uid         writes the effective user id
//   --umask       writes the umask in octal
//   --sleep N     sleeps N seconds
//   --signal N    raises signal N
//   --exit N      exits with status N
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool TakesValue(const std::string& step) {
  return step == "--out" || step == "--raw" || step == "--err" || step == "--env" ||
         step == "--sleep" || step == "--signal" || step == "--exit";
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  while (i < argc) {
    const std::string step = argv[i++];
    const char* value = "";
    if (TakesValue(step) && i < argc) value = argv[i++];
    if (step == "--out") {
      std::printf("%s\n", value);
    } else if (step == "--raw") {
      std::fputs(value, stdout);
    } else if (step == "--err") {
      std::fflush(stdout);
      std::fprintf(stderr, "%s\n", value);
    } else if (step == "--env") {
      const char* found = getenv(value);
      found ? std::printf("%s=%s\n", value, found) : std::printf("%s unset\n", value);
    } else if (step == "--sleep") {
      sleep(static_cast<unsigned>(atoi(value)));
    } else if (step == "--signal") {
      std::fflush(stdout);
      raise(atoi(value));
    } else if (step == "--exit") {
      std::fflush(stdout);
      return atoi(value);
    } else if (step == "--blank") {
      std::putchar('\n');
    } else if (step == "--echo") {
      int c;
      while ((c = std::getchar()) != EOF) std::putchar(c);
    } else if (step == "--cwd") {
      char here[4096];
      std::printf("%s\n", getcwd(here, sizeof here) ? here : "?");
    } else if (step == "--uid") {
      std::printf("%u\n", static_cast<unsigned>(geteuid()));
    } else if (step == "--umask") {
      const mode_t old = umask(0);
      std::printf("%03o\n", static_cast<unsigned>(old));
    } else {
      std::fprintf(stderr, "output_probe: unknown step %s\n", step.c_str());
      return 2;
    }
  }
  return 0;
}
