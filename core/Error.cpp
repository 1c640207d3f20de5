/*
 * Keeps the message and its UTF-8 form for what(); text that cannot be converted gives "?".
 */
#include "core/Error.h"

#include <utility>

#include "core/Text.h"

namespace quorbel {

Error::Error(std::u16string message)
    : message_(std::move(message)), utf8_(toUtf8(message_).value_or("?")) {}

} // namespace quorbel
