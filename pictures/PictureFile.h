#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace quorbel {

// What tells one file from another, and one state of a file from the next, as the open handle
// reports it: on POSIX the device, the file number, the size and the modification and change
// times to the nanosecond; on Windows the volume, the file index, the size and the last-write and
// change times (100 ns units).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    bool operator==(const FileIdentity&) const = default;
};

// A picture file opened for reading, as readWholeFile opens it (writing by others denied on
// Windows; folders, pipes and devices refused), closed when it goes.
class OpenPictureFile {
public:
    // Throws Error("Cannot open file ...").
    explicit OpenPictureFile(const QString& path);
    ~OpenPictureFile();
    OpenPictureFile(const OpenPictureFile&) = delete;
    OpenPictureFile& operator=(const OpenPictureFile&) = delete;

    const FileIdentity& identity() const { return identity_; }

    // Whether an unchanged identity on a later open proves unchanged bytes. File systems stamp
    // times from a clock that moves in steps, and keep them in steps of their own, so a change made
    // within the step of the one before it can leave every time as it was. Only times that lay a
    // whole step (see stampSettled) before the moment of this open, read from the same clock, are
    // taken as proof: any later change stamps a later time.
    bool settled() const { return settled_; }

    // The whole file from its start; throws like the constructor. Closes the file afterwards.
    QByteArray readAll();

    // The same, compared with bytes read from it before: nullopt when the file holds exactly
    // those, else what it holds. Reads the whole file either way, a piece at a time, so that
    // nothing of its size is allocated while it matches.
    std::optional<QByteArray> readAllUnlessSame(const QByteArray& earlier);

    void close();

private:
    // Up to size bytes from the current position, 0 at the end; on failure closes and throws.
    qsizetype readSome(char* into, qsizetype size);
    // Reads on after the first filled bytes of data to the end, then closes.
    QByteArray readOn(QByteArray data, qsizetype filled);
    [[noreturn]] void failTooLarge();
    // Throws Error("Cannot open file ...") with the system's words for code.
    [[noreturn]] static void failToOpen(const QString& path, int code);

    QString path_;
    FileIdentity identity_;
    bool settled_ = false;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// Whether a file's time stamp lies a whole step before now, both in units of which perSecond make a
// second and now read before the times from the clock the file system stamps them from: then any
// later change gets another stamp. The step is 2 s for a stamp in whole seconds (FAT keeps
// two-second times), 10 ms for one in hundredths of a second (exFAT keeps those), else clockStep,
// the step of that clock, at most 10 ms. A write still under way whose time was stamped when it
// began, a step or more before, is not told apart by any step.
bool stampSettled(std::int64_t stamp, std::int64_t now, std::int64_t perSecond,
                  std::int64_t clockStep);

// Reads the whole file and closes it before returning; never writes it. On Windows, writing by
// others is denied while it is open. A folder, a pipe or a device under a picture's name fails
// like a file that cannot be opened, without blocking. Throws Error("Cannot open file ...").
QByteArray readWholeFile(const QString& path);

// The system's description of an error number (errno on POSIX, GetLastError on Windows), with the
// full stops, spaces and control characters at its end removed.
QString systemErrorText(int code);

// The trimming alone.
QString trimSystemErrorText(QString text);

} // namespace quorbel
