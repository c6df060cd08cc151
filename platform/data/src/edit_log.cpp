// The log of the set edits and their hooks in a feature workspace (see
// IFeatureEditSetup in platform/data_workspace.h): how calls and their
// arguments are written.
#include <cstdio>

#include "internal.h"

namespace ksys {

std::string KdataRowName(IUnknown* row) {
    ComPtr<IRow> r = QueryAs<IRow>(row);
    ComPtr<ITable> table;
    LONG oid = -1;
    if (!r || FAILED(r->get_Table(&table)) || FAILED(r->get_OID(&oid))) return "?";
    TableBase* owner = TableOf(table.get());
    return (owner ? owner->Name().ToUtf8() : std::string("?")) + ":" + std::to_string(oid);
}

std::string KdataSetText(ISet* set) {
    std::string text = "{";
    if (set && SUCCEEDED(set->Reset())) {
        ComPtr<IUnknown> member;
        for (bool first = true; set->Next(&member) == S_OK; first = false) {
            if (!first) text += " ";
            text += KdataRowName(member.get());
            member.Reset();
        }
        set->Reset();
    }
    return text + "}";
}

HRESULT KdataEditCall(TableBase* owner, const char* name, const std::string& arguments) {
    WorkspaceState* workspace = owner ? owner->Workspace() : nullptr;
    if (!workspace) return S_OK;
    return GuardAlloc([&] { return workspace->Call(name, arguments); });
}

// A number as the edit log writes it (shortest form, as %g).
std::string KdataNumber(double v) {
    char text[32];
    snprintf(text, sizeof text, "%g", v);
    return text;
}
std::string KdataPointText(IPoint* point) {
    double x = 0, y = 0;
    if (!point || FAILED(point->QueryCoords(&x, &y))) return "(?)";
    return "(" + KdataNumber(x) + "," + KdataNumber(y) + ")";
}
// A move vector: its to-point less its from-point.
std::string KdataVectorText(IUnknown* vector) {
    ComPtr<ICurve> line = QueryAs<ICurve>(vector);
    ComPtr<IPoint> from, to;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!line || FAILED(line->get_FromPoint(&from)) || FAILED(line->get_ToPoint(&to)) || !from || !to ||
        FAILED(from->QueryCoords(&x0, &y0)) || FAILED(to->QueryCoords(&x1, &y1)))
        return "(?)";
    return "(" + KdataNumber(x1 - x0) + "," + KdataNumber(y1 - y0) + ")";
}
std::string KdataGeometryText(IGeometry* geometry) {
    ComPtr<IEnvelope> box;
    double x = 0, y = 0;
    if (!geometry || FAILED(geometry->get_Envelope(&box)) || !box || FAILED(box->get_XMin(&x)) ||
        FAILED(box->get_YMin(&y)))
        return "(?)";
    return "(" + KdataNumber(x) + "," + KdataNumber(y) + ")";
}

}  // namespace ksys
