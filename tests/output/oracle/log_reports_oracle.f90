! Reference output for the input-type summary and the integration report,
! written by gfortran's own edit descriptors (I5 and F overflow, A truncation,
! internal writes into the 50-character setting texts). The records go to
! plain files, one line per record, first character included, as on the
! experiment file. Regenerate the golden files with:
!   gfortran -o /tmp/oracle log_reports_oracle.f90 && (cd ../golden && /tmp/oracle)
module report_state
  implicit none
  integer :: type_count(7), fit_count(11), pass2_ok, pass2_tried
  integer :: rflag(6), dflag(6), bg_option, nstep_bg, ub_flag, skip_weak, output_open
  real :: pkpar(6, 3), iratio, cell(7), ub(3, 3)
  character(len=255) :: data_file, output_file
  character(len=10), parameter :: pname(6) = [character(len=10) :: 'BACKGROUND', 'FWHM', 'INTENSITY', &
                                              'POSITION', 'ETA', 'IRATIO']
end module report_state

program oracle
  use report_state
  implicit none

  ! Long form; a count too wide for I5; a data file name longer than 20.
  type_count = [12, 3, 250, 4100, 7, 123456, 0]
  data_file = 'alanine_293K_mo_run2.dat'
  open (10, file='type_summary_long.txt', status='replace')
  call write_type_summary(10)
  close (10)

  ! Short form: the total still counts all seven.
  type_count = [1, 0, 0, 0, 2, 18, 1480]
  data_file = 'si.rfl'
  open (10, file='type_summary_short.txt', status='replace')
  call write_type_summary(10)
  close (10)

  ! Everything refined, no UB, no output file, weak reflections included.
  rflag = 1
  dflag = 0
  pkpar = 0.0
  bg_option = 3
  nstep_bg = 5
  iratio = 0.5
  ub_flag = 0
  skip_weak = 0
  output_open = 0
  data_file = 'si.rfl'
  fit_count = [1402, 3, 1, 0, 12, 40, 7, 2, 0, 9, 1]
  pass2_tried = 0
  pass2_ok = 0
  open (10, file='fit_summary_refined.txt', status='replace')
  call write_fit_summary(10)
  close (10)

  ! Everything fixed from its defaults; cell and UB; an output file; weak
  ! reflections skipped; the second pass recovered some.
  rflag = 0
  dflag = [1, 1, 0, 1, 0, 0]
  bg_option = 2
  pkpar(1, :) = [1.5, 0.02, 3.0]
  pkpar(2, 1:2) = [0.1, 0.05]
  pkpar(5, 1) = 0.5
  iratio = 0.498
  ub_flag = 1
  cell = [5.4310, 5.4310, 5.4310, 90.0, 90.0, 90.0, 160.1907]
  ub(1, :) = [0.1234567, -0.0456789, 0.0012345]
  ub(2, :) = [-0.0031, 0.1729, -0.0555]
  ub(3, :) = [0.0444, 0.0333, -0.1911]
  skip_weak = 1
  output_open = 1
  output_file = 'alanine_293K_integrated.int'
  data_file = 'alanine_293K_mo_run2.dat'
  fit_count = [100, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0]
  pass2_tried = 5
  pass2_ok = 3
  open (10, file='fit_summary_fixed.txt', status='replace')
  call write_fit_summary(10)
  close (10)

  ! Fields that overflow: background coefficient 12.5 in F4.2 (and a negative
  ! one that loses its leading zero), a count of 100000 in I5, a cell volume
  ! too wide for F10.4; position refined but fixed from UB on failure; FWHM
  ! from the profile.
  rflag = [0, 0, 1, 1, 1, 1]
  dflag = [1, 0, 0, 1, 0, 0]
  bg_option = 2
  pkpar(1, :) = [12.5, -0.05, 3.0]
  ub_flag = 1
  cell = [25.123, 30.5, 41.25, 90.0, 101.5, 90.0, 1234567.0]
  ub(1, :) = [0.01, 0.02, 0.03]
  ub(2, :) = [-0.04, 0.05, -0.06]
  ub(3, :) = [0.07, -0.08, -10.0]
  skip_weak = 0
  output_open = 0
  fit_count = [100000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]
  pass2_tried = 0
  pass2_ok = 0
  open (10, file='fit_summary_overflow.txt', status='replace')
  call write_fit_summary(10)
  close (10)
end program oracle

subroutine write_type_summary(iu)
  use report_state
  implicit none
  integer, intent(in) :: iu
  integer :: total, k
  character(len=42) :: l42(7)
  character(len=31) :: l31(3)
  total = sum(type_count)
  if (type_count(7) /= 0) then
    l31(1) = '  NORMAL REFLECTIONS:'
    l31(2) = '  STANDARDS:'
    l31(3) = '  TOTAL NUMBER OF REFLECTIONS:'
    write (iu, 200) data_file(1:20), l31(1), type_count(7), l31(2), type_count(6), l31(3), total
  else
    l42(1) = '  WEAK REFLECTIONS NOT RESCANNED:'
    l42(2) = '  WEAK REFLECTIONS RESCANNED, MIN SPEED:'
    l42(3) = '  NORMAL REFLECTIONS RESCANNED:'
    l42(4) = '  STRONG REFLECTIONS NOT RESCANNED:'
    l42(5) = '  FILTERED REFLECTIONS:'
    l42(6) = '  STANDARDS:'
    l42(7) = '  TOTAL NUMBER OF REFLECTIONS:'
    write (iu, 100) data_file(1:20), (l42(k), type_count(k), k=1, 6), l42(7), total
  end if
100 format(/, /, 6X, ' REFLECTIONS AS CLASSIFIED IN INPUT FILE: ', A20, /, &
           6(6X, A42, I5, /), /, 6X, A42, I5)
200 format(/, /, 6X, ' REFLECTIONS AS CLASSIFIED IN INPUT FILE: ', A20, /, &
           2(6X, A31, I5, /), /, 6X, A31, I5)
end subroutine write_type_summary

subroutine write_fit_summary(iu)
  use report_state
  implicit none
  integer, intent(in) :: iu
  character(len=50) :: setting(6)
  character(len=31) :: label(11)
  integer :: k, i
  label = [character(len=31) :: 'PASSED', 'ERROR IN LEAST SQUARES', 'NO CONVERGENCE IN LEAST-SQUARES', &
           'DATA ERROR', 'BACKGROUND OUT OF BOUNDS', 'INTENSITY REFINED < 0', 'POSITION OUT OF RANGE', &
           'WIDTH OUT OF RANGE', 'ALPHA1/2 RATIO OUT OF RANGE', 'RWP EXCEEDS SET LIMIT', &
           'ETA PARAMETER OUT OF RANGE']
  setting = 'REFINED'
  if (rflag(1) == 0) then
    if (dflag(1) == 1) then
      if (bg_option == 0) setting(1) = 'FIXED TO AVERAGE OF END STEPS'
      if (bg_option == 1) setting(1) = 'FIXED TO AVERAGE VALUE FOR 2THETA'
      if (bg_option == 2) write (setting(1), '("FIXED AT ",F4.2,"EXP(-",F4.2,"*TTH) + ",F4.2)') pkpar(1, 1:3)
      if (bg_option == 3) write (setting(1), '("FIXED TO AVERAGE OF ",I3," END STEPS")') nstep_bg
    else
      setting(1) = 'FIXED TO AVERAGE OF END STEPS'
    end if
  end if
  if (rflag(2) == 0) then
    if (dflag(2) == 1) then
      write (setting(2), '("FIXED AT ",F5.3,"+",F5.3,"TAN(THETA)")') pkpar(2, 1:2)
    else
      setting(2) = 'FIXED AT VALUE DETERMINED FROM PROFILE'
    end if
  end if
  if (rflag(3) == 0) setting(3) = 'FIXED'
  if (dflag(4) == 1) then
    if (rflag(4) == 1) then
      setting(4) = 'REFINED, BUT FIXED FROM UB IF FAIL ON PASS 1'
    else
      setting(4) = 'FIXED TO POSITION CALCULATED FROM UB'
    end if
  else if (rflag(4) == 0) then
    setting(4) = 'FIXED AT PEAK MAXIMUM'
  end if
  if (rflag(5) == 0) write (setting(5), '("FIXED AT ",F4.2)') pkpar(5, 1)
  if (rflag(6) == 0) write (setting(6), '("FIXED AT ",F4.2)') iratio

  write (iu, '(/,8X,"PROFILE PARAMETER REFINEMENT SETTINGS:",/)')
  do k = 1, 6
    write (iu, '(8X,A10,1X,A50)') pname(k), setting(k)
  end do
  if (ub_flag == 1) then
    write (iu, '(/,8X,"CELL  ",7F10.4)') cell
    do i = 1, 3
      write (iu, '(8X,"UB    ",3F10.6)') ub(i, 1:3)
    end do
  end if
  write (iu, '(/,8X,"REFLECTIONS AS CLASSIFIED BY INTEGRATION",/,8X,"FILE: ",A20,/,/,11(8X,A31,I5,/))') &
    data_file(1:20), (label(k), fit_count(k), k=1, 11)
  if (skip_weak == 1) then
    write (iu, '(8X,"WEAK REFLECTIONS EXCLUDED FROM THESE TOTALS",/)')
  else
    write (iu, '(8X,"WEAK REFLECTIONS INCLUDED IN THESE TOTALS",/)')
  end if
  write (iu, '(11X,I5," REFLECTIONS REFITTED, ",I5," RECOVERED",/,11X,I5," TOTAL REFLECTIONS PASSED")') &
    pass2_tried, pass2_ok, fit_count(1) + pass2_ok
  if (output_open == 1) write (iu, '(/,11X,"THESE REFLECTIONS WRITTEN TO: ",A20)') output_file(1:20)
  write (iu, '(/,1X,60("*"),/,/)')
end subroutine write_fit_summary
