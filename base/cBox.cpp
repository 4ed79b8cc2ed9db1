#include "base/cBox.h"
