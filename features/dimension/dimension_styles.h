// DimensionStyles: the styles of one dimension class, each stored as the
// collection's own copy under a unique id and a unique name; and
// EnumDimensionStyle, the snapshot of the stored styles that get_Styles
// hands out.
#pragma once

#include "framework/base_array.h"
#include "framework/clone.h"
#include "framework/hash_maps.h"
#include "grivex/classes.h"
#include "grivex/dimension.h"

namespace grivex {

class DimensionStyles final
    : public ComClass<DimensionStyles, IDimensionStyles, IDimensionStylesImpl, TSCloneBase> {
public:
    static constexpr const WCHAR* kClassName = u"DimensionStyles";
    static constexpr const CLSID& kClsid = CLSID_DimensionStyles;
    static constexpr ULONG kBuckets = 17;

    explicit DimensionStyles(IUnknown* outer) : ComClass(outer) {}
    ~DimensionStyles() override;

    // IDimensionStyles
    STDMETHOD(AddStyle)(IDimensionStyle* style) override;
    STDMETHOD(GetStyle)(LONG id, IDimensionStyle** style) override;
    STDMETHOD(FindStyle)(BSTR name, IDimensionStyle** style) override;
    STDMETHOD(get_Styles)(IEnumDimensionStyle** styles) override;
    STDMETHOD(get_DefaultStyleID)(LONG* id) override;
    STDMETHOD(put_DefaultStyleID)(LONG id) override;
    STDMETHOD(DeleteStyle)(LONG id) override;
    STDMETHOD(RenameStyle)(LONG id, BSTR name) override;
    // IDimensionStylesImpl
    STDMETHOD(GetStyleReference)(LONG id, IDimensionStyle** style) override;

    // IPersistStream (IsDirty is TSCloneBase's)
    STDMETHOD(Load)(IStream* stream) override;
    STDMETHOD(Save)(IStream* stream, BOOL clearDirty) override;
    STDMETHOD(GetSizeMax)(ULARGE_INTEGER*) override { return E_NOTIMPL; }

private:
    // The stored style of id (no reference added), or null.
    IDimensionStyle* Stored(LONG id) const;
    // Enters a style under its id and name; the map takes over the
    // reference given.
    void Enter(LONG id, const WCHAR* name, IDimensionStyle* style);
    // Releases every stored style and empties both maps.
    void Clear();

    IdMap styles_{kBuckets};     // id -> IDimensionStyle*, one reference each
    StringMap names_{kBuckets};  // name -> id
    LONG lastId_ = -1;
    LONG defaultStyleId_ = 0;
};

class EnumDimensionStyle final : public ComClass<EnumDimensionStyle, IEnumDimensionStyle> {
public:
    static constexpr const WCHAR* kClassName = u"EnumDimensionStyle";
    static constexpr const CLSID& kClsid = CLSID_NULL;

    // Throws std::bad_alloc when its list cannot be had.
    EnumDimensionStyle() : ComClass(nullptr) {}
    ~EnumDimensionStyle() override { styles_.ReleaseAll(); }

    // Appends a style with a reference of the enumerator's own; false when
    // the list cannot grow.
    bool Append(IDimensionStyle* style);

    STDMETHOD(Reset)() override;
    STDMETHOD(Next)(IDimensionStyle** style) override;

private:
    BaseArray<IDimensionStyle*> styles_;
    LONG cursor_ = 0;
};

}  // namespace grivex
