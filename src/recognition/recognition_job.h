#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <opencv2/core.hpp>

namespace velmora {

class CharLanguageModel;

// Where a recognition job stands.
enum class RecognitionStatus : int {
    kIdle = 0,
    kRecognizing = 1,
    kRecognized = 2,  // text found; the document is being or has been written
    kFailed = 3,      // failed, or a stop was asked for before the text was found
    kException = 4,   // ended by an unexpected error
};

// A progress report of the job. `code` 0..99 is the percentage of the
// recognition, 100 means the text is found and the document is being
// written, 101 means the job is over (the window enables its OK button and
// opens the document when the status is kRecognized).
struct RecognitionProgress {
    static constexpr int kWriting = 100;
    static constexpr int kOver = 101;
    int code = 0;
    std::string statusText;  // the status line as it is now (a copy)
};

// Writes the recognised UTF-8 text as the word-processor document at
// `path`; false when it cannot (the job then writes a text file).
using WordDocumentWriter = std::function<bool(const std::string& path, const std::string& utf8)>;

// The word processor's writer: LibreOffice through CAutoWord.
bool WriteWordDocument(const std::string& path, const std::string& utf8);

// What a job works on, copied in by the command.
struct RecognitionRequest {
    cv::Mat page;              // the page to read
    std::string outputPath;    // the document's name, ending in ".doc"
    std::string templatePath;  // the recognition template
    // Characters read in words when set (shared: the model is read-only).
    std::shared_ptr<const CharLanguageModel> languageModel;
};

// One recognition job: reads the page on a worker thread with its own
// recogniser and writes the text into a word-processor document, or into a
// ".txt" file beside it when that cannot be written. The owner (the
// progress dialog, the command line) outlives the worker: Close and the
// destructor wait for it.
class CRecognitionJob {
public:
    // Called on the worker thread; must only hand the report over.
    using ProgressSink = std::function<void(const RecognitionProgress& progress)>;

    CRecognitionJob(RecognitionRequest request, ProgressSink progress,
                    WordDocumentWriter writer = WriteWordDocument);
    // Close.
    ~CRecognitionJob();
    CRecognitionJob(const CRecognitionJob&) = delete;
    CRecognitionJob& operator=(const CRecognitionJob&) = delete;

    // Starts the worker (once).
    void Start();
    // "停止识别": unless the text is already found, the job is to stop; the
    // recogniser's next progress report answers so. Any thread.
    void RequestStop();
    // Waits for the worker to end.
    void Wait();
    // RequestStop, then Wait (also while the document is written).
    void Close();

    RecognitionStatus Status() const { return static_cast<RecognitionStatus>(m_status.load()); }
    // The file written (or to be written): the request's path, or the
    // ".txt" path once the job fell back to it.
    std::string OutputPath() const;
    std::string StatusText() const;

    // The recogniser's progress callback: stores the text, reports
    // trunc(fraction * 100), and answers 3 once a stop was asked for, else 0.
    int ReportProgress(double fraction, const char* text);

private:
    void Run();
    void Report(int code, const std::string& statusText);
    void Write(const std::string& utf8);

    const RecognitionRequest m_request;
    const ProgressSink m_progress;
    const WordDocumentWriter m_writer;

    // Written by the worker, by a stop request from any thread; changes
    // that race are settled by compare-and-swap, so a stop asked for before
    // the text is found always wins.
    std::atomic<int> m_status{static_cast<int>(RecognitionStatus::kIdle)};

    // Guards m_outputPath and m_statusText, which the worker writes while
    // the owner may read them.
    mutable std::mutex m_mutex;
    std::string m_outputPath;
    std::string m_statusText;

    std::jthread m_worker;
};

}  // namespace velmora
