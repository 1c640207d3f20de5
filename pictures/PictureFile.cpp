#include "PictureFile.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "PictureLimits.h"
#include "PictureMessages.h"
#include "Text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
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

// The step of a file's time stamp, in units of which perSecond make a second.
std::int64_t stampStep(std::int64_t stamp, std::int64_t perSecond, std::int64_t clockStep) {
    if (stamp % perSecond == 0)
        return 2 * perSecond;
    if (stamp % (perSecond / 100) == 0)
        return perSecond / 100;
    return std::clamp<std::int64_t>(clockStep, 1, perSecond / 100);
}

} // namespace

bool stampSettled(std::int64_t stamp, std::int64_t now, std::int64_t perSecond,
                  std::int64_t clockStep) {
    return stamp <= now - stampStep(stamp, perSecond, clockStep);
}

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

#else // POSIX

namespace {

// strerror_r comes in a GNU form (returns the text) and an XSI form (fills the buffer).
[[maybe_unused]] const char* strerrorResult(const char* text, const char*) {
    return text;
}
[[maybe_unused]] const char* strerrorResult(int failed, const char* buffer) {
    return failed == 0 ? buffer : nullptr;
}

std::int64_t nanoseconds(const timespec& time) {
    return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

// The clock file systems take their times from: on Linux the coarse one, which lags the precise
// clock by up to a tick and so never reads later than a stamp made after it.
std::int64_t stampClockNow() {
    timespec now{};
#ifdef CLOCK_REALTIME_COARSE
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
#else
    ::clock_gettime(CLOCK_REALTIME, &now);
#endif
    return nanoseconds(now);
}

// The step that clock moves by: the kernel's tick (4 ms at 250 Hz), as the system reports it; where
// it does not, 10 ms.
std::int64_t stampClockStep() {
    static const std::int64_t step = [] {
        timespec resolution{};
#ifdef CLOCK_REALTIME_COARSE
        if (::clock_getres(CLOCK_REALTIME_COARSE, &resolution) == 0 && nanoseconds(resolution) > 0)
            return nanoseconds(resolution);
#endif
        return std::int64_t{10'000'000};
    }();
    return step;
}

} // namespace

QString systemErrorText(int code) {
    char buffer[512] = {};
    const char* text = strerrorResult(::strerror_r(code, buffer, sizeof buffer), buffer);
    QString trimmed = trimSystemErrorText(text ? QString::fromLocal8Bit(text) : QString());
    return trimmed.isEmpty() ? QStringLiteral("System error %1").arg(code) : trimmed;
}

OpenPictureFile::OpenPictureFile(const QString& path) : path_(path) {
    const std::u16string_view name(reinterpret_cast<const char16_t*>(path.utf16()),
                                   static_cast<std::size_t>(path.size()));
    // A NUL would end the name early and open another file.
    if (name.find(u'\0') != std::u16string_view::npos)
        failToOpen(path, EINVAL);
    // A name in ASCII is its own UTF-8: it goes to the system from here, without a copy on the
    // heap (the preview opens its file at every report of the list).
    char ascii[256];
    const char* native = ascii;
    std::optional<std::string> utf8;
    if (name.size() < std::size(ascii) &&
        std::all_of(name.begin(), name.end(), [](char16_t c) { return c < 0x80; })) {
        for (std::size_t i = 0; i < name.size(); ++i)
            ascii[i] = static_cast<char>(name[i]);
        ascii[name.size()] = '\0';
    } else {
        utf8 = toUtf8(name);
        if (!utf8)
            failToOpen(path, EILSEQ);
        native = utf8->c_str();
    }

    // O_NONBLOCK: opening a FIFO must not wait for a writer. POSIX has no way to keep others from
    // writing; the file is only read.
    do {
        fd_ = ::open(native, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0)
        failToOpen(path, errno);
    const auto fail = [this](int code) {
        close();
        failToOpen(path_, code);
    };

    // The clock before the times, so that a change made after it cannot carry an earlier time.
    const std::int64_t now = stampClockNow();
    struct stat status {};
    if (::fstat(fd_, &status) != 0)
        fail(errno);
    if (S_ISDIR(status.st_mode))
        fail(EISDIR);
    // A FIFO might never end and a device might be endless (/dev/zero). ENXIO is what the kernel
    // itself answers for a socket opened like a file.
    if (!S_ISREG(status.st_mode))
        fail(ENXIO);
    if (status.st_size > kLargestPictureFile)
        fail(EFBIG);
    identity_ = {static_cast<std::uint64_t>(status.st_dev),
                 static_cast<std::uint64_t>(status.st_ino),
                 static_cast<std::int64_t>(status.st_size), nanoseconds(status.st_mtim),
                 nanoseconds(status.st_ctim)};
    settled_ = stampSettled(identity_.modified, now, 1'000'000'000, stampClockStep()) &&
               stampSettled(identity_.changed, now, 1'000'000'000, stampClockStep());
}

void OpenPictureFile::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

qsizetype OpenPictureFile::readSome(char* into, qsizetype size) {
    for (;;) {
        const ssize_t got = ::read(fd_, into, static_cast<size_t>(size));
        if (got >= 0)
            return static_cast<qsizetype>(got);
        if (errno == EINTR)
            continue;
        const int code = errno;
        close();
        failToOpen(path_, code);
    }
}

void OpenPictureFile::failTooLarge() {
    close();
    failToOpen(path_, EFBIG);
}

#endif

OpenPictureFile::~OpenPictureFile() {
    close();
}

QByteArray OpenPictureFile::readOn(QByteArray data, qsizetype filled) {
    // The size may change while the file is read: read to its end, whatever the handle said.
    for (;;) {
        if (filled > kLargestPictureFile)
            failTooLarge();
        if (filled == data.size())
            data.resize(grownSize(filled));
        const qsizetype got = readSome(data.data() + filled, data.size() - filled);
        if (got == 0)
            break;
        filled += got;
    }
    close();
    data.truncate(filled);
    // The buffer grew for a file that grew while it was read: the box may hold these bytes for
    // long, so they get a buffer of their own size.
    if (data.capacity() - filled > filled / 8 + 64 * 1024)
        data.squeeze();
    return data;
}

QByteArray OpenPictureFile::readAll() {
    return readOn(QByteArray(firstSize(identity_.size), Qt::Uninitialized), 0);
}

std::optional<QByteArray> OpenPictureFile::readAllUnlessSame(const QByteArray& earlier) {
    constexpr qsizetype piece = 64 * 1024;
    QByteArray buffer(piece, Qt::Uninitialized);
    qsizetype matched = 0;
    for (;;) {
        const qsizetype got = readSome(buffer.data(), piece);
        if (got == 0 && matched == earlier.size()) {
            close();
            return std::nullopt;
        }
        if (got == 0 || got > earlier.size() - matched ||
            std::memcmp(earlier.constData() + matched, buffer.constData(),
                        static_cast<std::size_t>(got)) != 0) {
            // Different: what matched is the file's start, then this piece, then the rest.
            QByteArray data(std::max(firstSize(identity_.size), matched + got + 1),
                            Qt::Uninitialized);
            std::memcpy(data.data(), earlier.constData(), static_cast<std::size_t>(matched));
            std::memcpy(data.data() + matched, buffer.constData(), static_cast<std::size_t>(got));
            return readOn(std::move(data), matched + got);
        }
        matched += got;
    }
}

QByteArray readWholeFile(const QString& path) {
    return OpenPictureFile(path).readAll();
}

} // namespace quorbel
