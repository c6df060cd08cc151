// The map (see platform/carto_map.h).
#include "platform/carto.h"
#include "value_object.h"

namespace ksys {
namespace {

class Map final : public ComObject<Map, IMap> {
public:
    static constexpr const CLSID& kClsid = CLSID_Map;
    static constexpr const WCHAR* kTypeName = nullptr;

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return CopyText(name_, name); }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override { return PutText(&name_, name); }

private:
    String name_;
};

const Classes<Map> registered;

}  // namespace
}  // namespace ksys
