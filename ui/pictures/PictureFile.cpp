#include "PictureFile.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "PictureLimits.h"
#include "PictureMessages.h"
#include "Text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorbel {

namespace {

[[noreturn]] void failToOpen(const QString& path, int code) {
    throw Error(picture_messages::cannotOpenFile(path, systemErrorText(code)).toStdU16String());
}

// The next size of the read buffer once it is full: at least one more chunk, never past one byte
// beyond the largest file, so that a file that grows past it is noticed.
qsizetype grownSize(qsizetype filled) {
    constexpr qsizetype chunk = 64 * 1024;
    return static_cast<qsizetype>(
        std::min<qint64>(kLargestPictureFile + 1, std::max<qint64>(filled * 2, filled + chunk)));
}

// The first buffer: the size the file has now, plus one byte to see its end in the same read.
qsizetype firstSize(qint64 reportedSize) {
    return static_cast<qsizetype>(std::clamp<qint64>(reportedSize, 0, kLargestPictureFile) + 1);
}

} // namespace

QString trimSystemErrorText(QString text) {
    qsizetype end = text.size();
    while (end > 0) {
        const QChar c = text.at(end - 1);
        if (c != u'.' && !c.isSpace() && c.category() != QChar::Other_Control)
            break;
        --end;
    }
    text.truncate(end);
    return text;
}

#ifdef _WIN32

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

struct HandleCloser {
    HANDLE handle;
    ~HandleCloser() { ::CloseHandle(handle); }
};

} // namespace

QByteArray readWholeFile(const QString& path) {
    // A NUL would end the name early and open another file.
    if (path.contains(QChar(u'\0')))
        failToOpen(path, ERROR_INVALID_NAME);
    // FILE_SHARE_READ only: no other program may write the file while it is read.
    const HANDLE file = ::CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        failToOpen(path, static_cast<int>(::GetLastError()));
    const HandleCloser closer{file};
    // Pipes, consoles and serial ports (COM1.jpg) could block or never end.
    if (::GetFileType(file) != FILE_TYPE_DISK)
        failToOpen(path, ERROR_NOT_SUPPORTED);
    LARGE_INTEGER reported{};
    if (!::GetFileSizeEx(file, &reported))
        failToOpen(path, static_cast<int>(::GetLastError()));
    if (reported.QuadPart > kLargestPictureFile)
        failToOpen(path, ERROR_FILE_TOO_LARGE);

    QByteArray data(firstSize(reported.QuadPart), Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == data.size())
            data.resize(grownSize(filled));
        const DWORD wanted =
            static_cast<DWORD>(std::min<qsizetype>(data.size() - filled, qsizetype{1} << 30));
        DWORD got = 0;
        if (!::ReadFile(file, data.data() + filled, wanted, &got, nullptr))
            failToOpen(path, static_cast<int>(::GetLastError()));
        if (got == 0)
            break;
        filled += static_cast<qsizetype>(got);
        if (filled > kLargestPictureFile)
            failToOpen(path, ERROR_FILE_TOO_LARGE);
    }
    data.truncate(filled);
    return data;
}

#else // POSIX

namespace {

// strerror_r comes in a GNU form (returns the text) and an XSI form (fills the buffer).
[[maybe_unused]] const char* strerrorResult(const char* text, const char*) {
    return text;
}
[[maybe_unused]] const char* strerrorResult(int failed, const char* buffer) {
    return failed == 0 ? buffer : nullptr;
}

struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

} // namespace

QString systemErrorText(int code) {
    char buffer[512] = {};
    const char* text = strerrorResult(::strerror_r(code, buffer, sizeof buffer), buffer);
    QString trimmed = trimSystemErrorText(text ? QString::fromLocal8Bit(text) : QString());
    return trimmed.isEmpty() ? QStringLiteral("System error %1").arg(code) : trimmed;
}

QByteArray readWholeFile(const QString& path) {
    const std::u16string name = path.toStdU16String();
    // A NUL would end the name early and open another file.
    if (name.find(u'\0') != std::u16string::npos)
        failToOpen(path, EINVAL);
    const auto utf8 = toUtf8(name);
    if (!utf8)
        failToOpen(path, EILSEQ);

    // O_NONBLOCK: opening a FIFO must not wait for a writer. POSIX has no way to keep others from
    // writing; the file is only read.
    int fd = -1;
    do {
        fd = ::open(utf8->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        failToOpen(path, errno);
    const FdCloser closer{fd};

    struct stat status {};
    if (::fstat(fd, &status) != 0)
        failToOpen(path, errno);
    if (S_ISDIR(status.st_mode))
        failToOpen(path, EISDIR);
    // A FIFO might never end and a device might be endless (/dev/zero). ENXIO is what the kernel
    // itself answers for a socket opened like a file.
    if (!S_ISREG(status.st_mode))
        failToOpen(path, ENXIO);
    if (status.st_size > kLargestPictureFile)
        failToOpen(path, EFBIG);

    // The size may change while the file is read: read to its end, whatever fstat said.
    QByteArray data(firstSize(status.st_size), Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == data.size())
            data.resize(grownSize(filled));
        const ssize_t got =
            ::read(fd, data.data() + filled, static_cast<size_t>(data.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            failToOpen(path, errno);
        }
        if (got == 0)
            break;
        filled += static_cast<qsizetype>(got);
        if (filled > kLargestPictureFile)
            failToOpen(path, EFBIG);
    }
    data.truncate(filled);
    return data;
}

#endif

} // namespace quorbel
