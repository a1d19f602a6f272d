// The whole engine in one include.
#pragma once

// --- foundation ---
#include "misc/Types.h"
#include "misc/Memory.h"
#include "misc/MemCommon.h"
#include "misc/Memb.h"
#include "misc/Memc.h"
#include "misc/Mems.h"
#include "misc/Memv.h"
#include "misc/Sort.h"
#include "misc/LinkedList.h"
#include "misc/Map.h"
#include "misc/Char.h"
#include "misc/NumberText.h"
#include "misc/Str.h"
#include "misc/Text.h"
#include "misc/ExprValue.h"
#include "misc/Expr.h"
#include "misc/Thread.h"
#include "misc/EngineLocks.h"
#include "misc/Clock.h"
#include "misc/Uid.h"
#include "misc/System.h"
#include "misc/Cpu.h"
#include "misc/DateTime.h"
#include "misc/CellGrid.h"

// --- files ---
#include "misc/File.h"
#include "misc/Secure.h"
#include "misc/ChunkFile.h"
#include "misc/StringTable.h"

// --- math ---
#include "math/Scalar.h"
#include "math/Vec.h"
#include "math/ScalarVec.h"
#include "math/Matrix.h"
#include "math/Color.h"
#include "math/Random.h"
#include "math/Plane.h"
#include "math/Triangle.h"
#include "math/Quadrangle.h"
#include "math/Rectangle.h"
#include "math/Ball.h"
#include "math/Box.h"
#include "math/Solids.h"
#include "math/ByteSet.h"
#include "math/Shape.h"

// --- application ---
#include "platform/App.h"
