#ifndef BASE_STRINGS_STRING16_H_
#define BASE_STRINGS_STRING16_H_

#include <string>

namespace base {

// UTF-16 text: one unit per char16, surrogate pairs for characters above U+FFFF.
typedef char16_t char16;
typedef std::u16string string16;

}  // namespace base

#endif  // BASE_STRINGS_STRING16_H_
