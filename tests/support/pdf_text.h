// Printed output as a person reads it: the text of a PDF file (pdftotext,
// layout kept) and its page count (pdfinfo).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace brelloc_test {

inline std::string run_output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

inline std::string pdf_text(const std::string& pdf) {
  return run_output("pdftotext -layout -enc UTF-8 '" + pdf + "' -");
}

inline int pdf_pages(const std::string& pdf) {
  const std::string info = run_output("pdfinfo '" + pdf + "'");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

}  // namespace brelloc_test
