// Fakes of the feature workspace's tests: a class extension that records
// what the database tells it (Init, Shutdown, the object events) and writes
// one field's value as its custom-feature record, and a custom feature that
// aggregates the database's feature and answers IFeatureProject itself.
// Both are created by class identifier while a WorkspaceFakes lives.
#pragma once

#include <string>
#include <vector>

#include "platform/data.h"

KCOM_DEFINE_GUID(CLSID_RecordingExtension, "{AA928E06-16E2-48A6-9A24-457E22BF0776}");
KCOM_DEFINE_GUID(CLSID_WrappingFeature, "{7699AB17-8502-410A-8D93-E9ECD8EAC90E}");

// What the recording extension saw and how it answers. Reset by each
// WorkspaceFakes.
struct ExtensionLog {
    int inits = 0;
    int shutdowns = 0;
    IClass* initClass = nullptr;     // the class the helper handed out (not held)
    bool initHadProperties = false;
    std::u16string initTag;          // the "Tag" property given to Init
    std::vector<std::string> events;  // "create 1", "change 2": event and object id
    IUnknown* lastEventObject = nullptr;  // not held
    HRESULT initResult = S_OK;
    HRESULT eventResult = S_OK;      // of OnCreate and OnChange
    LONG eventField = -1;            // a field the events write into the row
    Variant eventValue;
    LONG recordField = -1;           // the field a record carries (a 32-bit value)
    int projects = 0;                // IFeatureProject calls on wrapping features
};
ExtensionLog& Extensions();

// The fakes' class objects, registered while this lives; the log is reset.
class WorkspaceFakes {
public:
    WorkspaceFakes();
    ~WorkspaceFakes();
    WorkspaceFakes(const WorkspaceFakes&) = delete;
    WorkspaceFakes& operator=(const WorkspaceFakes&) = delete;
    bool ok() const { return cookies_[0] && cookies_[1]; }

private:
    DWORD cookies_[2] = {0, 0};
};
