// A host that still works with the library late in the life of a thread or of the process,
// when objects of thread storage may already be gone: in an exit handler registered after
// the start-up, in the destructor of a static object made after it, and in the destructor of
// a thread_local object made before the thread's first call into the library (on a thread
// of its own and on the main thread). The late work reads a library file, creates an
// instance, makes a material and reads number texts that go through the stream reader; it
// must give what it gives in main, and the program must end cleanly, which the sanitizer
// build checks too.
//
//     vernith_late_work exit-handler|static|thread-local|main-thread-local <root folder>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include <kernou/Matrix.h>
#include <kernou/StringTrans.h>
#include <kernou/Vec.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibraryManager.h"
#include "CAppearanceTemplate.h"
#include "CMaterialLibrary.h"
#include "CPropertyValue.h"

namespace {

using namespace qel;

class CHostFacade : public CMaterialLibrary {};

// Made before main, so destroyed after every late moment below.
CHostFacade g_facade;
std::string g_root;

// Stops the process with a message; no later exit step runs.
void Fail(const std::string& what) {
    std::cerr << "late work failed: " << what << "\n";
    ::_exit(EXIT_FAILURE);
}

// The work of the early and of the late moments alike; `late` reads the library file,
// which a process reads only once.
void Work(bool late) {
    CAppearanceLibraryManager* manager = g_facade.GetMaterialManager();
    if (late && !g_facade.LoadApperanceLibrary(GStdStringTrans::StringToWString(g_root + "/libraries/Lighting.mlib")))
        Fail("the library file was not read");
    const std::shared_ptr<CAppearanceInstance> instance =
        manager->CreateAppearanceInstance(manager->FindTemplate("Generic"), "late-instance");
    if (!instance || instance->GetCount() < 3) Fail("no instance of Generic");
    if (!g_facade.CreateMaterial("Metal", L"")) Fail("no material of Metal");
    if (CPropertyValue::FromString<float>("1e3")->GetValue<float>() != 1000.0f) Fail("the float text");
    if (CPropertyValue::FromString<CVec3<float>>("1e3,2,3")->GetValue<CVec3<float>>().x != 1000.0f)
        Fail("the vector text");
    const CMatrix4<float> matrix = CPropertyValue::FromString<CMatrix4<float>>("1e3 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1")
                                       ->GetValue<CMatrix4<float>>();
    if (matrix[0] != 1000.0f || matrix[15] != 1.0f) Fail("the matrix text");
    if (std::wstring(GStdStringTrans::Utf8ToUnicode("late")) != L"late") Fail("the wide text");
}

void LateWork() { Work(true); }

struct CLateWorker {
    ~CLateWorker() { LateWork(); }
};

CLateWorker& StaticWorker() {
    static CLateWorker worker;
    return worker;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string moment = argc > 1 ? argv[1] : "";
    if (argc != 3 || (moment != "exit-handler" && moment != "static" && moment != "thread-local" &&
                      moment != "main-thread-local")) {
        std::cerr << "usage: " << argv[0] << " exit-handler|static|thread-local|main-thread-local <root folder>\n";
        return EXIT_FAILURE;
    }
    g_root = argv[2];
    if (moment == "main-thread-local") {
        // Made before the main thread's first call, so destroyed after what that call made.
        static thread_local CLateWorker worker;
        (void)&worker;
    }
    if (!g_facade.SetSystemlibrary(GStdStringTrans::StringToWString(g_root))) Fail("the start-up failed");
    // The thread's per-thread state comes into being here, as it does in any host.
    Work(false);
    if (moment == "exit-handler") std::atexit(LateWork);
    if (moment == "static") (void)&StaticWorker();
    if (moment == "thread-local") {
        std::thread([] {
            static thread_local CLateWorker worker;
            (void)&worker;
            Work(false);
        }).join();
    }
    return EXIT_SUCCESS;
}
