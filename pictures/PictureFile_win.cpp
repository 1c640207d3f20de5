// Windows: the file opened with writing by others denied, read through its handle.

#include "pictures/PictureFile.h"

#include <algorithm>
#include <iterator>

#include <windows.h>

#include "pictures/PictureLimits.h"

namespace quorbel {

QString systemErrorText(int code) {
    wchar_t buffer[1024];
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
    QString text =
        trimSystemErrorText(QString::fromWCharArray(buffer, static_cast<qsizetype>(length)));
    return text.isEmpty() ? QStringLiteral("System error %1").arg(code) : text;
}

namespace {

std::int64_t fileTime(const FILETIME& time) {
    return static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) |
                                     time.dwLowDateTime);
}

} // namespace

OpenPictureFile::OpenPictureFile(const QString& path) : path_(path) {
    // A NUL would end the name early and open another file.
    if (path.contains(QChar(u'\0')))
        failToOpen(path, ERROR_INVALID_NAME);
    // FILE_SHARE_READ only: no other program may write the file while it is open.
    const HANDLE file = ::CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        failToOpen(path, static_cast<int>(::GetLastError()));
    handle_ = file;
    const auto fail = [this](DWORD code) {
        close();
        failToOpen(path_, static_cast<int>(code));
    };
    // Pipes, consoles and serial ports (COM1.jpg) could block or never end.
    if (::GetFileType(file) != FILE_TYPE_DISK)
        fail(ERROR_NOT_SUPPORTED);
    // The clock before the times, so that a change made after it cannot carry an earlier time.
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info))
        fail(::GetLastError());
    // The change time is only here: a writer that puts the last-write time back after a rewrite
    // in place (a "keep the file date" option) still gets a new one.
    FILE_BASIC_INFO times{};
    if (!::GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times))
        fail(::GetLastError());
    const auto size =
        static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    if (size > kLargestPictureFile)
        fail(ERROR_FILE_TOO_LARGE);
    identity_ = {info.dwVolumeSerialNumber,
                 (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, size,
                 fileTime(info.ftLastWriteTime), times.ChangeTime.QuadPart};
    // The file system stamps from the system time, read here the same way; 10 ms is taken as the
    // step of stamps that are not in whole seconds (exFAT keeps hundredths, NTFS 100 ns).
    settled_ = stampSettled(identity_.modified, fileTime(now), 10'000'000, 100'000) &&
               stampSettled(identity_.changed, fileTime(now), 10'000'000, 100'000);
}

void OpenPictureFile::close() {
    if (handle_)
        ::CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}

qsizetype OpenPictureFile::readSome(char* into, qsizetype size) {
    DWORD got = 0;
    if (!::ReadFile(static_cast<HANDLE>(handle_), into,
                    static_cast<DWORD>(std::min<qsizetype>(size, qsizetype{1} << 30)), &got,
                    nullptr)) {
        const DWORD code = ::GetLastError();
        close();
        failToOpen(path_, static_cast<int>(code));
    }
    return static_cast<qsizetype>(got);
}

void OpenPictureFile::failTooLarge() {
    close();
    failToOpen(path_, ERROR_FILE_TOO_LARGE);
}

} // namespace quorbel
