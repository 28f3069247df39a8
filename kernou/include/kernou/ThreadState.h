// A per-thread object that a thread's calls may use at every moment of its life: in main,
// in the destructors of thread_local objects and, on the main thread, in exit handlers and
// the destructors of static objects too, where an object of thread storage may be gone.
#pragma once

#include <pthread.h>

namespace qel {

// The thread reaches its T through a plain pointer, which has no destructor. The T is made
// on the thread's first call and released when the thread ends, after every thread_local
// object of the thread is destroyed: a thread-specific key's destructor runs only then. A
// call after the release (from another key's destructor) makes a new T, released in the
// next round of those destructors. The main thread's T is kept until the process ends,
// since its thread_local objects go before the exit handlers and static objects do.
template <class T>
class TThreadState {
public:
    // The calling thread's object; raises what making it raises.
    static T& Get() {
        if (T* state = s_state) return *state;
        return Make();
    }

private:
    // The key whose destructor releases a thread's T. A library unloaded before its threads
    // end deletes the key, so that no destructor of its own runs after it is gone; the
    // threads' objects are then left to the process.
    struct CKey {
        CKey() : made(pthread_key_create(&key, &Release) == 0) {}
        ~CKey() {
            if (made) pthread_key_delete(key);
            s_keyGone = true;
        }
        pthread_key_t key;
        bool made;
    };

    static T& Make() {
        T* state = new T();
        s_state = state;
        if (!s_keyGone) {
            static CKey key;
            if (key.made) pthread_setspecific(key.key, state);
        }
        return *state;
    }

    static void Release(void* state) {
        s_state = nullptr;
        delete static_cast<T*>(state);
    }

    static inline thread_local T* s_state = nullptr;
    // Plain data, never destroyed: readable at any point of the exit.
    static inline bool s_keyGone = false;
};

}  // namespace qel
