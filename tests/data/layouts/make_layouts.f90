! Writes seven 71-step scans of the example data set (examples/alanine.rfl:
! sequence numbers 1, 2, 4, 8, 26, 96, 154, the first two the standards
! 2 0 0 and 0 4 0) in the Stoe, Xcalibur Ascii and Xscans layouts, with the
! Fortran edit descriptors those layouts are defined by. Shares no code with
! Kalvoro, so the converted files check its readers column by column.
!
!   gfortran -o make_layouts make_layouts.f90
!   ./make_layouts ../../../examples/alanine.rfl .
program make_layouts
  implicit none
  integer, parameter :: nsel = 7, maxc = 100
  integer :: want(nsel) = [1, 2, 4, 8, 26, 96, 154]
  integer :: iseq(nsel), hkl(3, nsel), nst(nsel), istd(nsel), cnt(maxc, nsel)
  real :: ang(4, nsel), step(nsel), tf(nsel), ub(3, 3)
  character :: typ(nsel)
  character(len=256) :: rfl, dir
  character(len=120) :: line
  integer :: i, j, n, got, ios, s, h1, h2, h3
  real :: spare, a(4), st, t

  call get_command_argument(1, rfl)
  call get_command_argument(2, dir)
  open(10, file=trim(rfl), status='old', action='read')
  got = 0
  j = 0
  do
    read(10, '(A)', iostat=ios) line
    if (ios /= 0) exit
    if (line(1:1) == 'U') then
      j = j + 1
      read(line(2:), *) ub(j, 1:3)
    end if
    if (line(1:1) /= 'R') cycle
    read(line, '(1X,I6,3I4,F10.4,4F10.4,I4,F10.5,F10.5,I4,A1)') s, h1, h2, h3, spare, a, n, st, t, i, line(1:1)
    if (.not. any(want == s)) cycle
    got = got + 1
    iseq(got) = s
    hkl(:, got) = [h1, h2, h3]
    ang(:, got) = a
    nst(got) = n
    step(got) = st
    tf(got) = t
    istd(got) = i
    typ(got) = line(1:1)
    read(10, '(1X,10I8)') cnt(1:n, got)
  end do
  close(10)
  if (got /= nsel) stop 'not all reflections found'

  call write_stoe(trim(dir)//'/example.d00')
  call write_xcalibur(trim(dir)//'/example.dca')
  call write_xscans(trim(dir)//'/example.p4t')

contains

  ! omega of the file: the example's omegas are bisecting-relative (0)
  real function omega_file(k)
    integer, intent(in) :: k
    omega_file = ang(2, k) + 0.5 * ang(1, k)
  end function

  subroutine write_stoe(path)
    character(len=*), intent(in) :: path
    integer :: k, m, code
    character(len=100) :: rec
    character(len=12) :: num
    open(20, file=path, status='replace', action='write')
    write(20, '(A)') 'TITL L-alanine, seven 71-step scans of the example set'
    write(20, '(A)') 'WAVE    2  0.70930  0.71359'
    write(20, '(A)') 'SCAN  1.42  0.00  0.02'
    write(20, '(A)') 'STDS  2  0.0   2  0  0   0  4  0'
    write(20, '(A)') 'DATA'
    do k = 1, nsel
      code = 0
      if (istd(k) > 0) code = 40
      ! counting time 71 s over 71 steps: 1 s a step, time factor 1
      write(20, '(1X,3I4,I4,2F6.2,2I2,I5,I3,F5.1,I2,4F11.5)') hkl(:, k), code, 0.0, 0.0, 0, 0, nst(k), 0, &
          0.0, 0, ang(1, k), omega_file(k), ang(3, k), ang(4, k)
      ! "P", then the step count and the counts one blank apart
      write(num, '(I0)') nst(k)
      rec = 'P' // trim(num)
      do m = 1, nst(k)
        write(num, '(I0)') cnt(m, k)
        if (len_trim(rec) + 1 + len_trim(num) > 72) then
          write(20, '(A)') trim(rec)
          rec = 'P' // trim(num)
        else
          rec = trim(rec) // ' ' // trim(num)
        end if
      end do
      write(20, '(A)') trim(rec)
    end do
    write(20, '(1X,3I4,I4,2F6.2,2I2,I5,I3,F5.1,I2,4F11.5)') 0, 0, 0, 0, 0.0, 0.0, 0, 0, 0, 0, 0.0, 0, &
        0.0, 0.0, 0.0, 0.0
    close(20)
  end subroutine

  subroutine write_xcalibur(path)
    character(len=*), intent(in) :: path
    integer :: k, m, q
    character(len=2) :: cls
    open(20, file=path, status='replace', action='write')
    write(20, '(A)') 'G Xcalibur ASCII export of the Kalvoro example, seven scans'
    write(20, '(A)') 'C Version 2 (newer layout)'
    write(20, '(A,F9.3,A,2F7.2,F9.3)') 'P sc s', 1.0, ' sc w ', 1.42, 0.0, 1.0
    write(20, '(A,I5)') 'P mo s    ', 71
    write(20, '(A)') 'P wl 0.70930 0.71359'
    write(20, '(A)') 'P rr 2 50'
    write(20, '(A1,26X,3I4)') 'P', 2, 0, 0
    write(20, '(A1,26X,3I4)') 'P', 0, 4, 0
    ! the layout holds the matrix times the wavelength
    do q = 1, 3
      write(20, '(A1,3F12.7)') 'U', ub(q, :) * 0.70930
    end do
    do k = 1, nsel
      select case (typ(k))
      case ('W')
        cls = 'LT'
      case ('S')
        cls = 'ST'
      case default
        cls = 'NL'
      end select
      if (istd(k) > 0) then
        write(20, '(A1,I5,3X,3I5,F10.1,3X,A2,24X,F6.4)') 'R', -iseq(k), hkl(:, k), real(maxval(cnt(1:nst(k), k))), &
            cls, tf(k)
      else
        write(20, '(A1,I5,3X,3I5,F10.1,3X,A2,24X,F6.4)') '#', iseq(k), hkl(:, k), real(maxval(cnt(1:nst(k), k))), &
            cls, tf(k)
      end if
      write(20, '(A)') 'Z    0    0    0'
      write(20, '(A)') 'Z    0    0    0'
      write(20, '(A1,4F10.5)') 'E', omega_file(k), ang(1, k), ang(3, k), ang(4, k)
      do m = 1, nst(k), 8
        write(20, '(A1,8I9)') 'S', cnt(m:min(m + 7, nst(k)), k)
      end do
    end do
    close(20)
  end subroutine

  subroutine write_xscans(path)
    character(len=*), intent(in) :: path
    integer :: k, m, p
    character(len=4000) :: all
    open(20, file=path, status='replace', action='write')
    write(20, '(A)') 'TITLE L-alanine, seven 71-step scans of the example set'
    write(20, '(A6,I4,I6,22X,I3)') 'CHECKR', 2, 50, 71
    write(20, '(A6,18X,F7.5,3X,F7.5)') 'SOURCE', 0.70930, 0.71359
    write(20, '(A6,I6,3I4)') 'CHECKN', 1, 2, 0, 0
    write(20, '(A6,I6,3I4)') 'CHECKN', 2, 0, 4, 0
    write(20, '(A6,40X,F6.3)') 'DETECT', 15.2
    write(20, '(A)') 'DATA'
    do k = 1, nsel
      ! width over 70 steps of 0.02 degrees; speed 1, so time factor 1
      if (istd(k) > 0) then
        write(20, '(1X,I6,3I4,4F8.2,F5.2,F8.2)') -iseq(k), hkl(:, k), ang(1, k), omega_file(k), ang(4, k), &
            ang(3, k), 1.40, 1.0
      else
        write(20, '(1X,I6,3I4,4F8.2,F5.2,F8.2)') iseq(k), hkl(:, k), ang(1, k), omega_file(k), ang(4, k), &
            ang(3, k), 1.40, 1.0
      end if
      all = ''
      p = 0
      do m = 1, nst(k)
        call encode(cnt(m, k), all, p)
      end do
      do m = 1, p, 72
        write(20, '(A)') all(m:min(m + 71, p))
      end do
    end do
    close(20)
  end subroutine

  ! A count as base-52 letters (A-Z, a-z) closed by a base-42 terminal symbol.
  subroutine encode(c, buf, p)
    integer, intent(in) :: c
    character(len=*), intent(inout) :: buf
    integer, intent(inout) :: p
    character(len=42), parameter :: terms = "0123456789`~!@#$%^&*()-_=+|\[{]};:'"",<.>/?"
    character(len=52), parameter :: letters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz'
    character(len=16) :: run
    integer :: q, n
    q = c / 42
    run = ''
    n = 0
    do while (q > 0)
      run = letters(mod(q, 52) + 1:mod(q, 52) + 1) // run(1:n)
      n = n + 1
      q = q / 52
    end do
    buf(p + 1:p + n + 1) = run(1:n) // terms(mod(c, 42) + 1:mod(c, 42) + 1)
    p = p + n + 1
  end subroutine

end program
