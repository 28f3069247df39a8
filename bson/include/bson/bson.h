// The bson layer in one include: documents, elements, builders, the JSON reader and its error.
#pragma once

#include "bson/BSONElement.h"
#include "bson/BSONObj.h"
#include "bson/BSONObjBuilder.h"
#include "bson/assertion.h"
#include "bson/json.h"
