// The thread's error information as a test reads it back: taken, so that
// the next test starts clean.
#pragma once

#include "platform/com.h"
#include "platform/tessum.h"

// The defaults are what a test sees when no error object was set.
struct TakenError {
    bool present = false;
    GUID guid = GUID_NULL;
    String description, source, helpFile;
    bool sourceNull = true, helpFileNull = true;
    DWORD helpContext = 99;
};

// GetErrorInfo clears the thread's error object as it hands it over, so a second call in a row
// gives present as false.
inline TakenError TakeError() {
    TakenError taken;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) return taken;
    taken.present = true;
    BSTR text = nullptr;
    info->GetGUID(&taken.guid);
    info->GetDescription(&text);
    taken.description = text ? text : u"";
    SysFreeString(text);
    info->GetSource(&text);
    // A null and an empty string both end up as empty text, so this flag keeps them apart.
    taken.sourceNull = !text;
    taken.source = text ? text : u"";
    SysFreeString(text);
    info->GetHelpFile(&text);
    taken.helpFileNull = !text;
    taken.helpFile = text ? text : u"";
    SysFreeString(text);
    info->GetHelpContext(&taken.helpContext);
    info->Release();
    return taken;
}

