// COM on the calling thread as a single-threaded apartment, for a scope's length.
#pragma once

#include <objbase.h>

namespace zrl {

class ComApartment {
public:
    ComApartment() : initialised_(SUCCEEDED(::CoInitialize(nullptr))) {}
    ~ComApartment() { if (initialised_) ::CoUninitialize(); }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool initialised_;
};

} // namespace zrl
