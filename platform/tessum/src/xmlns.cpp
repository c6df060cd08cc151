// The suite's XML namespaces and their document versions.
#include <iterator>

#include "internal.h"

namespace {

constexpr WCHAR kNs90[] = u"urn:kelo:tolvar:schemas:9.0";
constexpr WCHAR kNs92[] = u"urn:kelo:tolvar:schemas:9.2";
constexpr WCHAR kNs93[] = u"urn:kelo:tolvar:schemas:9.3";
constexpr WCHAR kNs10[] = u"urn:kelo:tolvar:schemas:10.0";
constexpr WCHAR kNs101[] = u"urn:kelo:tolvar:schemas:10.1";
constexpr WCHAR kNsCurrent[] = u"urn:kelo:tolvar:schemas:current";

// Index = document version; documents older than 9.0 use the 9.0 namespace.
constexpr const WCHAR* kVersionNamespaces[] = {kNs90, kNs90, kNs92, kNs93, kNs10, kNs101};
static_assert(std::size(kVersionNamespaces) == keloOndrelVersionCurrent + 1);

}  // namespace

const WCHAR* const c_xml_ns_kelo_90 = kNs90;
const WCHAR* const c_xml_ns_kelo_92 = kNs92;
const WCHAR* const c_xml_ns_kelo_93 = kNs93;
const WCHAR* const c_xml_ns_kelo_10 = kNs10;
const WCHAR* const c_xml_ns_kelo_101 = kNs101;
const WCHAR* const c_xml_ns_kelo = kNsCurrent;
const WCHAR* const c_xml_ns_xsd = u"http://www.w3.org/2001/XMLSchema";
const WCHAR* const c_xml_ns_xsi = u"http://www.w3.org/2001/XMLSchema-instance";
const WCHAR* const c_xml_type_xsd_anyType = u"anyType";
// Built when this library loads; the libraries that read it at their own
// load link this one and so load after it.
const BString c_bstr_xml_ns_kelo(kNsCurrent);

String XmlNamespaceUtil::GetDocumentNamespace(IXMLSerializeData* data) {
    if (!data) return String();
    BString ns;
    if (FAILED(data->get_DocumentNamespace(&ns)) || !ns.get()) return String();
    return String(ns.get(), ns.Length());
}

String XmlNamespaceUtil::MapVersionToNamespace(keloOndrelVersion version) {
    if (version > keloOndrelVersionCurrent) return String(kNsCurrent);
    return String(kVersionNamespaces[version < 0 ? 0 : version]);
}

keloOndrelVersion XmlNamespaceUtil::MapNamespaceToVersion(const WCHAR* ns) {
    String text(ns);
    for (int v = keloOndrelVersion90; v <= keloOndrelVersionCurrent; ++v)
        if (text.CompareNoCase(kVersionNamespaces[v]) == 0) return keloOndrelVersion(v);
    return keloOndrelVersionCurrent;
}
