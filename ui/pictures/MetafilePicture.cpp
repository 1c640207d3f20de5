#include "MetafilePicture.h"

#include "PictureChecks.h"
#include "PictureMessages.h"
#include "Text.h"

namespace quorbel {

std::unique_ptr<TPicture> loadMetafile(QByteArray data) {
    const auto size = picture_checks::metafileSize(data);
    if (!size)
        throw Error(std::u16string(picture_messages::kMetafileNotValid));
    return std::make_unique<MetafilePicture>(std::move(data), *size);
}

} // namespace quorbel
