// Every class of the class table, for the table itself and for the code
// that must name them all.
#pragma once

#include "framework/collections.h"

#include "mapservice/requests/classification.h"
#include "mapservice/requests/data_sources.h"
#include "mapservice/requests/drawing_descriptions.h"
#include "mapservice/requests/feature_extent.h"
#include "mapservice/requests/image_descriptions.h"
#include "mapservice/requests/labeling.h"
#include "mapservice/requests/layer_descriptions.h"
#include "mapservice/requests/layer_result_options.h"
#include "mapservice/requests/map_areas.h"
#include "mapservice/requests/map_description.h"
#include "mapservice/requests/page_descriptions.h"
#include "mapservice/requests/query_result_options.h"
#include "mapservice/requests/statistics.h"
#include "mapservice/requests/symbol_descriptions.h"
#include "mapservice/requests/time_query_filter.h"

#include "mapservice/results/field_domain_info.h"
#include "mapservice/results/find_result.h"
#include "mapservice/results/identify_result.h"
#include "mapservice/results/image_results.h"
#include "mapservice/results/legend.h"
#include "mapservice/results/map_layer_info.h"
#include "mapservice/results/map_server_info.h"
#include "mapservice/results/query_result.h"
#include "mapservice/results/related_records.h"
#include "mapservice/results/relationships.h"
#include "mapservice/results/sql_syntax_info.h"
#include "mapservice/results/table_info.h"
#include "mapservice/results/tile_cache.h"
#include "mapservice/results/time_value_transformer.h"

#include "elements/graphics_layer_scale.h"
#include "elements/paragraph_text_element.h"
#include "elements/text_element.h"

#include "features/annotation/annotation_class_extension.h"
#include "features/annotation/annotation_feature.h"
#include "features/dimension/dimension.h"

#include "utilities/expression.h"
#include "utilities/xss_prevention.h"
