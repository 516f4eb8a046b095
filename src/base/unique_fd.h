#pragma once

#include <unistd.h>

#include <utility>

namespace velmora {

// Owns one file descriptor and closes it with the given close function
// (v4l2_close for descriptors opened through libv4l2, close otherwise).
class CUniqueFd {
public:
    using CloseFunction = int (*)(int);

    CUniqueFd() = default;
    explicit CUniqueFd(int fd, CloseFunction closer = ::close) : m_fd(fd), m_close(closer) {}
    ~CUniqueFd() { Reset(); }
    CUniqueFd(CUniqueFd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1)), m_close(other.m_close) {}
    CUniqueFd& operator=(CUniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            m_fd = std::exchange(other.m_fd, -1);
            m_close = other.m_close;
        }
        return *this;
    }
    CUniqueFd(const CUniqueFd&) = delete;
    CUniqueFd& operator=(const CUniqueFd&) = delete;

    int Get() const { return m_fd; }
    bool IsValid() const { return m_fd >= 0; }
    void Reset() {
        if (m_fd >= 0) m_close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    CloseFunction m_close = ::close;
};

}  // namespace velmora
