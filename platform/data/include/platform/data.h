// Stand-in for the suite's data-access object model: fields, domains, rows,
// tables, feature classes and relationship classes, all in memory.
//
// Families, each in its own header and sources:
//   platform/data_fields.h         fields, field, geometry definition, domains
//   platform/data_tables.h         rows, objects, features, tables, classes,
//                                  subtypes, joined rows and tables
//   platform/data_relationships.h  relationship classes and their lookups
//   platform/data_records.h        records and record lists
//   platform/data_workspace.h      the feature workspace: stored classes,
//                                  their extensions and custom features,
//                                  features and their edit events
//   platform/data_projection.h     what a class answers for its features'
//                                  invalid areas and projection
//
// The classes register their class objects with the component runtime
// while the library is loaded; a test or a host creates them by class
// identifier and configures them through the setup and edit interfaces
// (IFieldEdit, IFieldsEdit, ICodedValueDomain, ITableSetup,
// ITableSubtypesEdit, IRowSetup, IRelationshipClassSetup). Readers use the
// object model's read interfaces only. Slot numbers that callers of the
// suite name are kept; slots this stand-in does not offer are Reserved and
// answer E_NOTIMPL.
#pragma once

#include "platform/system.h"
#include "platform/tessum.h"

#if defined(KDATA_BUILD)
#define KDATA_API __attribute__((visibility("default")))
#else
#define KDATA_API
#endif

// The query filter (its own header, so that the feature classes' searches
// and the filters' holders can take it alone).
#include "platform/query_filter.h"
#include "platform/data_fields.h"
#include "platform/data_records.h"
#include "platform/data_relationships.h"
#include "platform/data_tables.h"
#include "platform/data_selection.h"
#include "platform/data_workspace.h"
#include "platform/data_projection.h"
#include "platform/data_sql.h"
