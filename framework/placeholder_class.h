// A class of the class table whose own behaviour is not built yet: the base
// alone (count 1, controlling unknown, module lock, class name and class
// identifier), so that its factory can create it by class identifier. The
// work that builds a class replaces its line with the class itself.
#pragma once

#include "framework/unknown.h"
#include "grivex/classes.h"

// Declares class Name (inside namespace grivex) with the constructor that
// every factory calls.
#define GRIVEX_PLACEHOLDER_CLASS(Name)                        \
    class Name : public ComClass<Name> {                      \
    public:                                                   \
        static constexpr const WCHAR* kClassName = u"" #Name; \
        static constexpr const CLSID& kClsid = CLSID_##Name;  \
        explicit Name(IUnknown* outer) : ComClass(outer) {}   \
    }
