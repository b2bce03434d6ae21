#pragma once

// Every row type of the design tables but "Logic".

#include "server_api/trelk_table_experience_item.h"
#include "server_api/trelk_table_tracks_item.h"
#include "server_api/trelk_table_tracks_desc_item.h"
#include "server_api/trelk_table_cars_item.h"
#include "server_api/trelk_table_chests_item.h"
#include "server_api/trelk_table_cars_grades_item.h"
#include "server_api/trelk_table_materials_item.h"
#include "server_api/trelk_table_material_grade_director_item.h"
#include "server_api/trelk_table_smart_blueprint_director_item.h"
#include "server_api/trelk_table_parts_item.h"
#include "server_api/trelk_table_currency_convert_item.h"
#include "server_api/trelk_table_items_item.h"
