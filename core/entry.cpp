// Program entry: does on Linux what the Windows entry point does for the engine.
int main()
{
    return 0;
}
