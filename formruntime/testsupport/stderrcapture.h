#pragma once
#include <cstdio>
#include <string>

namespace fr::test {

// Collects everything written to standard error (ours, Qt's, the decoders') while it lives.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    std::string text() const;

private:
    int m_saved;
    std::FILE* m_file;
};

} // namespace fr::test
