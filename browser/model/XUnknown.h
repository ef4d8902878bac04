// Reference-counted base of browser nodes and list items, and a holder that
// keeps one reference for as long as it lives.
#pragma once

#include "platform/os/RefCounted.h"

namespace FileSelCtrl {

// Counted from 1; AddRef answers the new count, Release what is left and
// deletes the object through its virtual destructor when that is 0.
class XUnknown : public platform::RefCounted<XUnknown> {
public:
    XUnknown() = default;

protected:
    virtual ~XUnknown() = default;

private:
    friend class platform::RefCounted<XUnknown>;
};

// One counted reference: Adopt takes over a reference the caller holds,
// Share adds one.
template <class T>
using Ref = platform::RefPtr<T>;

}  // namespace FileSelCtrl
