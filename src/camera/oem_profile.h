#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>

namespace velmora {

// The maker's profile, data.dat: window title, logo and splash pictures, the
// camera pairs this build supports and the owner line. Read once at start;
// read-only afterwards.
//
// The file is little-endian. Texts are stored scrambled as a length N and two
// int32 arrays A and B; character i is B[i] - A[i]. Fields follow one another
// without gaps; everything after the device table is optional.
class COemProfile {
public:
    // 0 on success, -1 when the file is missing or cannot be opened. A file
    // that is cut short or holds impossible lengths is read up to the field
    // that does not fit; that field and the ones after it stay empty.
    // `why` (when given) receives the reason of a -1, after the file's name.
    // A profile is read whole, so the file must be a regular one of at most
    // kMaxProfileBytes.
    int LoadProfile(const std::string& path, std::string* why = nullptr);
    // Two images and a few texts; a larger file is no profile.
    static constexpr size_t kMaxProfileBytes = 64u << 20;
    // The same on bytes already in memory (also used by the fuzz target).
    int LoadProfileBytes(std::string_view bytes);

    const std::string& Title() const { return m_title; }
    const cv::Mat& FirstImage() const { return m_firstImage; }
    // Empty when the profile carries no splash picture.
    const cv::Mat& SplashImage() const { return m_splashImage; }
    // Entries of 16 hex characters: document VID, PID, portrait VID, PID.
    const std::vector<std::string>& DeviceTable() const { return m_deviceTable; }
    bool ShowOwnerLine() const { return m_showOwnerLine; }
    const std::string& ReservedText() const { return m_reservedText; }
    const std::string& OwnerText() const { return m_ownerText; }
    const std::string& SecondText() const { return m_secondText; }

private:
    void Clear();

    std::string m_title;
    cv::Mat m_firstImage;
    cv::Mat m_splashImage;
    std::vector<std::string> m_deviceTable;
    bool m_showOwnerLine = false;
    std::string m_reservedText;
    std::string m_ownerText;
    std::string m_secondText;
};

// Splits the device table text at ";"; a trailing ";" leaves an empty last
// entry (which matches no camera), an empty text gives no entries.
std::vector<std::string> SplitDeviceTable(const std::string& text);

}  // namespace velmora
