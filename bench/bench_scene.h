#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace velmora::bench {

// A 2592 x 1944 frame that compresses like a photographed page: a light
// sheet with lines of text-like strokes on a darker, grainy desk. The same
// pixels for every run.
inline cv::Mat PhotographedPage(int width = 2592, int height = 1944) {
    cv::Mat frame(height, width, CV_8UC3);
    cv::RNG rng(20261213);
    rng.fill(frame, cv::RNG::NORMAL, cv::Scalar(90, 100, 110), cv::Scalar(12, 12, 12));
    const cv::Rect sheet(width / 8, height / 10, width * 3 / 4, height * 8 / 10);
    cv::rectangle(frame, sheet, cv::Scalar(228, 232, 235), cv::FILLED);
    for (int y = sheet.y + 80; y < sheet.br().y - 60; y += 46) {
        for (int x = sheet.x + 60; x < sheet.br().x - 120; x += rng.uniform(40, 90)) {
            cv::putText(frame, "Velmora", {x, y}, cv::FONT_HERSHEY_SIMPLEX, 0.9,
                        cv::Scalar(40, 40, 40), 2, cv::LINE_AA);
            x += 110;
        }
    }
    cv::Mat noise(frame.size(), CV_8UC3);
    rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(3));
    cv::add(frame, noise, frame);
    return frame;
}

}  // namespace velmora::bench
