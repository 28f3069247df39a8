// Process-wide single instances of the base library's services.
#pragma once

namespace qel {

// The instance lives in the library that defines GetInstance for T, so every
// module of the process reaches the same object.
template <class T>
class CSingleton {
public:
    static T* GetInstance();
};

}  // namespace qel
