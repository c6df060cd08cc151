// Clone support: a persistable class answers IClone without copying code of
// its own. Cloning, assignment and equality all go through the class's
// IPersistStream: the object is saved as an object record into a memory
// stream and read back (Clone, Assign) or compared byte for byte (IsEqual).
//
// A class derives from TSClone<Derived, ItsOwnInterfaces...> in place of
// ComClass and supplies Load, Save and GetSizeMax (GetClassID is the
// class's kClsid, as for every class); it sets and clears the dirty flag.
// It answers its own interfaces first, then IPersistStream, IPersist and
// IClone.
#pragma once

#include "framework/unknown.h"
#include "platform/tessum.h"

namespace grivex {

// IPersistStream with the dirty flag; IsDirty is answered here. Also usable
// as a plain interface-list entry by a class that only wants that.
class TSCloneBase : public IPersistStream {
public:
    using KcomInterface = IPersistStream;
    HRESULT STDMETHODCALLTYPE IsDirty() override;

protected:
    TSCloneBase() = default;
    ~TSCloneBase() = default;
    bool dirty = false;
};

// Loads target from what source saves: source's object record (SaveObject
// with clearSourceDirty) in a new memory stream, whose class identifier must
// be target's own (else wrongClass) and whose data target's Load reads. The
// first failure is returned.
HRESULT AssignFromRecord(IPersistStream* target, IUnknown* source, BOOL clearSourceDirty, HRESULT wrongClass);

namespace detail {

// The IClone operations. They reach the object through its own
// QueryInterface, so the class's persistence decides what is copied and
// compared.
class TSCloneImpl : public IClone {
public:
    using KcomInterface = IClone;
    HRESULT STDMETHODCALLTYPE Clone(IClone** clone) override;
    HRESULT STDMETHODCALLTYPE Assign(IClone* source) override;
    HRESULT STDMETHODCALLTYPE IsEqual(IClone* other, VARIANT_BOOL* equal) override;
    HRESULT STDMETHODCALLTYPE IsIdentical(IClone* other, VARIANT_BOOL* identical) override;

protected:
    ~TSCloneImpl() = default;
};

// The persistence entry: TSCloneBase as a virtual base, so that the
// most-derived class builds it.
struct TSClonePersist : virtual TSCloneBase {
protected:
    ~TSClonePersist() = default;
};

}  // namespace detail

template <class Derived, class... Itfs>
class TSClone : public ComClass<Derived, Itfs..., detail::TSClonePersist, detail::TSCloneImpl> {
protected:
    explicit TSClone(IUnknown* outer) : ComClass<Derived, Itfs..., detail::TSClonePersist, detail::TSCloneImpl>(outer) {}
};

}  // namespace grivex
