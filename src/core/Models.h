#pragma once
// Every data model parsed from server JSON.
#include "core/ModelsChats.h"
#include "core/ModelsMsg.h"
#include "core/ModelsPeople.h"
