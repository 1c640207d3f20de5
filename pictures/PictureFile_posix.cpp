// POSIX: the file opened without blocking and refused unless it is a regular file, read through
// its descriptor.

#include "pictures/PictureFile.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "core/Text.h"
#include "pictures/PictureLimits.h"
#include "pictures/QtText.h"

namespace quorbel {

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
    const std::u16string_view name = u16View(path);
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

} // namespace quorbel
