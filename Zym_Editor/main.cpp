#include "foundation/NSLog.h"

int main(int argc, char** argv)
{
    NSLog("Zym-Editor starting");
    return 0;
}
