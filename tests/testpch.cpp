// The program that the test programs' precompiled headers are made for; it does nothing.
int main()
{
    return 0;
}
