#include "stderrcapture.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace fr::test {

StderrCapture::StderrCapture() : m_saved(-1), m_file(std::tmpfile())
{
    std::cerr.flush();
    std::fflush(stderr);
    if (m_file) {
        m_saved = dup(STDERR_FILENO);
        dup2(fileno(m_file), STDERR_FILENO);
    }
}

StderrCapture::~StderrCapture()
{
    std::cerr.flush();
    std::fflush(stderr);
    if (m_saved >= 0) {
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
    }
    if (m_file)
        std::fclose(m_file);
}

std::string StderrCapture::text() const
{
    std::cerr.flush();
    std::fflush(stderr);
    if (!m_file)
        return {};
    // pread leaves the offset alone: standard error shares it and goes on writing at the end.
    std::string all;
    char buf[4096];
    ssize_t n;
    while ((n = pread(fileno(m_file), buf, sizeof buf, off_t(all.size()))) > 0)
        all.append(buf, size_t(n));
    return all;
}

} // namespace fr::test
