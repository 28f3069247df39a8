// A host of the installed package: starts the material library on a root folder, makes a
// material and saves the user library.
#include <iostream>
#include <CAppearanceInstance.h>
#include <CMaterialLibrary.h>
#include <kernou/StringTrans.h>

class CHost : public qel::CMaterialLibrary {};

int main(int argc, char** argv) {
    CHost host;
    if (argc < 2 || !host.SetSystemlibrary(qel::GStdStringTrans::StringToWString(argv[1]))) return 1;
    const auto material = host.CreateMaterial("Generic", L"");
    if (!material || !host.SaveUserLibrary(L"", L"", false)) return 1;
    std::cout << "saved material " << material->GetId() << "\n";
}
