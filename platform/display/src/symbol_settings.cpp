// The decoration of a line symbol (see platform/display.h): markers placed
// along the line, which callers reach through the line's settings to
// recolour them with the line.
#include "symbol_settings.h"

namespace ksys {
namespace {

struct DecorationState {
    std::vector<ComPtr<IMarkerSymbol>> markers;
};

class LineDecoration final
    : public ValueObject<LineDecoration, DecorationState, IMarkerSymbolSettings, ILineDecorationElements,
                         IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_LineDecoration;
    static constexpr const WCHAR* kTypeName = u"LineDecoration";

    static void Persist(StreamIO& io, State& s) { io.Items(s.markers); }
    static void Xml(XmlIO& io, State& s) { io.Items(u"Element", s.markers, u"ArrowMarkerSymbol"); }

    // IMarkerSymbolSettings: the decoration is its own collection.
    HRESULT STDMETHODCALLTYPE get_Elements(ILineDecorationElements** elements) override {
        return ComPtr<ILineDecorationElements>(this).CopyTo(elements);
    }

    // ILineDecorationElements
    HRESULT STDMETHODCALLTYPE AddElement(IMarkerSymbol* marker) override {
        if (!marker) return E_POINTER;
        return GuardAlloc([&] {
            state_.markers.emplace_back(marker);
            return S_OK;
        });
    }
    KELO_RESERVED_BODY(4) KELO_RESERVED_BODY(5) KELO_RESERVED_BODY(6)
    HRESULT STDMETHODCALLTYPE get_Element(LONG index, IMarkerSymbol** marker) override {
        if (!marker) return E_POINTER;
        *marker = nullptr;
        if (index < 0 || size_t(index) >= state_.markers.size()) return E_INVALIDARG;
        return state_.markers[size_t(index)].CopyTo(marker);
    }
    HRESULT STDMETHODCALLTYPE get_ElementCount(LONG* count) override {
        return Answer(count, LONG(state_.markers.size()));
    }
};

const Classes<LineDecoration> registered;

}  // namespace
}  // namespace ksys
