#include "output/opencv_messages.h"

#include <iostream>
#include <mutex>
#include <sstream>
#include <streambuf>

#include "base/log.h"

namespace velmora {

namespace {

thread_local std::string* t_collecting = nullptr;

// std::cerr's buffer once collecting began: a collecting thread's text stays
// with it, everyone else's goes on to the buffer std::cerr had.
class CRoutingBuffer : public std::streambuf {
public:
    explicit CRoutingBuffer(std::streambuf* passOn) : m_passOn(passOn) {}

protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        if (t_collecting) {
            t_collecting->append(text, static_cast<size_t>(count));
            return count;
        }
        return m_passOn->sputn(text, count);
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char one = traits_type::to_char_type(c);
        return xsputn(&one, 1) == 1 ? c : traits_type::eof();
    }
    int sync() override { return t_collecting ? 0 : m_passOn->pubsync(); }

private:
    std::streambuf* m_passOn;
};

void RouteStandardError() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Never destroyed: std::cerr is flushed after static objects are gone.
        auto* routing = new CRoutingBuffer(std::cerr.rdbuf());
        std::cerr.rdbuf(routing);
    });
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// One line of OpenCV's text in short; "" when it says nothing.
std::string LineReason(const std::string& line) {
    // An exception's text: "OpenCV(4.6.0) FILE:LINE: error: (-2:Kind) WHY in function 'F'".
    const size_t error = line.find("error: (");
    if (error != std::string::npos) {
        const size_t close = line.find(") ", error);
        if (close != std::string::npos) {
            std::string why = line.substr(close + 2);
            const size_t in = why.rfind(" in function");
            if (in != std::string::npos) why.erase(in);
            return Trim(why);
        }
    }
    // A log line: "[LEVEL:THREAD@TIME] TAG FILE (LINE) FUNCTION WHY".
    if (!line.empty() && line[0] == '[') {
        std::istringstream words(line.substr(line.find(']') + 1));
        std::string word;
        for (int i = 0; i < 4 && (words >> word); ++i) {
        }
        std::string rest;
        std::getline(words, rest);
        return Trim(rest);
    }
    return Trim(line);
}

}  // namespace

COpenCvMessages::COpenCvMessages() {
    RouteStandardError();
    m_outer = t_collecting;
    t_collecting = &m_text;
}

COpenCvMessages::~COpenCvMessages() {
    if (!m_finished) t_collecting = m_outer;
}

std::string COpenCvMessages::Finish(const std::string& what) {
    if (!m_finished) {
        m_finished = true;
        t_collecting = m_outer;
    }
    const std::string text = Trim(m_text);
    if (text.empty()) return "";
    LogDiagnostic(what + ": OpenCV: " + text);
    return OpenCvReason(text);
}

std::string OpenCvReason(const std::string& text) {
    std::istringstream lines(text);
    std::string reason;
    for (std::string line; std::getline(lines, line);) {
        const std::string why = LineReason(line);
        if (!why.empty()) reason = why;
    }
    return reason;
}

}  // namespace velmora
