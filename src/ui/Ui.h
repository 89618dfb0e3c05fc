#pragma once
// Everything a screen needs from the view layer.
#include "ui/Edit.h"
#include "ui/Elements.h"
#include "ui/Env.h"
#include "ui/Font.h"
#include "ui/Geometry.h"
#include "ui/Node.h"
#include "ui/Paint.h"
#include "ui/Present.h"
#include "ui/Scroll.h"
#include "ui/Shape.h"
#include "ui/State.h"
#include "ui/View.h"
