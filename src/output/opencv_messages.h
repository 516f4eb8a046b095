#pragma once

#include <string>

namespace velmora {

// Collects what OpenCV writes to standard error on the calling thread while
// the object lives: its log lines ("[ERROR:0@0.8] ...") and the complaints
// its image readers print themselves ("imread_('x'): can't read data: ...").
// OpenCV 4.6 offers no way to hand its messages to a program, and both kinds
// go through std::cerr; so std::cerr gets, once, a buffer that keeps what a
// collecting thread writes and passes every other thread's text on
// unchanged. The program then says what went wrong in its own words, and
// OpenCV's own lines go to the diagnostic log.
class COpenCvMessages {
public:
    COpenCvMessages();
    ~COpenCvMessages();
    COpenCvMessages(const COpenCvMessages&) = delete;
    COpenCvMessages& operator=(const COpenCvMessages&) = delete;

    // What was collected so far, as OpenCV wrote it.
    const std::string& Text() const { return m_text; }

    // Ends the collection and writes what it holds to the diagnostic log,
    // after `what`; returns the reason in short (see OpenCvReason).
    std::string Finish(const std::string& what);

private:
    std::string m_text;
    std::string* m_outer = nullptr;  // the collection this one interrupts, if any
    bool m_finished = false;
};

// The reason inside OpenCV's text, without its source places: "Unexpected
// end of input stream" from "... error: (-2:Unspecified error) Unexpected end
// of input stream in function 'readBlock'", "OpenJPEG2000: Stream too short"
// from "[ERROR:0@0.8] global ./x.cpp (299) errorLogCallback OpenJPEG2000:
// Stream too short". The last such reason when there are several; "" for
// no text.
std::string OpenCvReason(const std::string& text);

}  // namespace velmora
